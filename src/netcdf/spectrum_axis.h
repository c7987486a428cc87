// The spectral point axis of kelvane-netcdf's spectra: where the values of a
// record's spectral windows go in a row of the file's spectral points, and
// the Doppler velocity of each point.
//
// A record's spectra come as one slot per item: window 2's points first,
// then window 1's (window 2 empty when the second window is not in use).
// Written out, position j (from 0) of a row holds spectral point j + 1, so
// the positions run in ascending Doppler velocity whatever the windows.
#pragma once

#include <cstddef>
#include <span>

namespace kelvane {

// The windows of a record: points counted from 1 within a whole spectrum.
struct spectral_window_layout {
    int window1_start = 1;
    int window1_points = 0;
    int window2_start = 1;
    int window2_points = 0;
};

// Values per item in the record's slots: window 2's points and window 1's,
// negative counts taken as empty windows.
std::size_t slot_values(const spectral_window_layout& windows);

// Copies one item's slot into row, each value at the position of its point
// number. Positions that no window covers keep what row holds (the caller's
// fill values); points outside the row are not written, nor are slot values
// that the slot does not hold. Gives the number of the window's points that
// found no place, 0 when every point of both windows is in the row.
std::size_t place_slot(std::span<const float> slot, const spectral_window_layout& windows, std::span<float> row);

// The Doppler velocity of each position of a spectrum of points values whose
// Nyquist velocity is nyquist (m s-1): the spectrum spans -nyquist to
// nyquist with zero velocity at point points / 2 + 1 (position points / 2),
// so position j lies at (j - points / 2) * 2 * nyquist / points. out holds
// one value per position; positions from points on (a row wider than the
// record's spectrum) get fill, and so does every position when nyquist is
// not finite.
void doppler_velocities(float nyquist, std::size_t points, float fill, std::span<float> out);

}  // namespace kelvane
