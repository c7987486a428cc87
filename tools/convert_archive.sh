#!/usr/bin/env bash
# Converts a whole archive of profiler data with kelvane, one job per site,
# sites side by side.
#
#   tools/convert_archive.sh ARCHIVE OUTDIR [-j N] [--site SITE]... [--redo-changed] [--verify]
#   tools/convert_archive.sh --netcdf [--stations FILE] ARCHIVE OUTDIR [-j N] [--site SITE]... [--verify]
#
# ARCHIVE holds one folder per site; below each, at any depth, the day files
# dYYJJJx.mom / dYYJJJx.spc beside their header files (any letter case).
# OUTDIR/<site folder>/ receives that site's .raw and .rat files. Within a
# site the files run one after the other, because two files of one day append
# to the same output files, in file-name order compared without letter case
# (day, then letter, then .mom before .spc); the sites run side by side, N at
# a time (default: the number of cores), on GNU parallel when it is installed
# and on xargs -P otherwise. --site SITE limits the run to the named site
# folders, so that another engine can run one site per task; a site is a
# folder right below ARCHIVE, so an empty name, one with a / or one that is
# not there is refused, and a site named twice is converted once.
#
# Each site's output folder keeps
#   kelvane-manifest.tsv  one line per converted input: its path below the
#                         site folder, its size, its modification time in
#                         nanoseconds, the SHA-256 of its content and the
#                         output files it appended to; a rerun skips these
#                         and converts only new files
#   kelvane-convert.log   what every run did, with the status and messages of
#                         every conversion that failed or printed messages
# A file that changed after it was converted (another size or time; with
# --verify also other content than its hash) is reported and left alone: its
# output is already in the output files, and converting it again would append
# it twice. --redo-changed converts it again: the output files it appended to
# are removed with the manifest lines of every input that appended to them
# (and so on over the files those appended to), and those inputs are
# converted again in their order; should one of them be gone from the
# archive, nothing is removed and the change is reported. A manifest line of
# an older run holds only path, size and time in seconds: it is compared by
# size and seconds, not verified, and, its outputs being unknown, a change in
# such a site converts the whole site again.
#
# A conversion that fails is rolled back: the output files are cut back to
# the sizes they had before it, and files it created are removed, so a rerun
# can try it again without doubling anything. The same happens on the next
# run after a run was interrupted in the middle of a conversion, and to a
# conversion whose manifest line cannot be written (a full disk): that file
# is counted as failed. Each manifest line is flushed to disk before the
# next conversion starts.
#
# A lock file in each site's output folder keeps two runs off one site. The
# converter holds it too, so that a converter left running by a run that was
# killed keeps its site: a run that finds a site busy reports it as failed
# and leaves it for a later run.
#
# A data file whose path below the archive holds a control character (a
# newline, a tab), and a site folder so named, is reported and not converted.
# A file reached by two paths (a link to its folder) is converted once, and a
# day-file name belongs to one file of a site: a second file of that name is
# left alone when it is the same, and reported and not converted otherwise.
#
# The converter is the program named by KELVANE_BIN, or kelvane on the PATH;
# it must print kelvane's usage when run without arguments. The run's scratch
# folder is OUTDIR/.convert_archive.XXXXXX; one left by a killed run is
# removed by the next run.
# KELVANE_ARCHIVE_RUNNER=xargs runs the sites on xargs -P even where GNU
# parallel is installed.
#
# With --netcdf the archive is converted with kelvane-netcdf (the program
# named by KELVANE_NETCDF_BIN, or kelvane-netcdf on the PATH; its --help must
# print its usage), with the stations file of --stations when given. The
# unit of work is one site and day: all of a day's inputs (its a, b, ...
# files, .mom and .spc, and the converter's text files sssYYJJJ.raw /
# sssYYJJJ.rat of the day) go to one kelvane-netcdf run, which writes the
# day's files into the site's output folder. The sites are taken one after
# the other and the days of a site run side by side, N at a time. Each site
# folder keeps kelvane-netcdf-manifest.tsv (path, size, time in
# nanoseconds, hash, day and the day's output files) and
# kelvane-netcdf-convert.log. A day with an input not in the manifest, or
# changed since (--verify: also by content), is converted; a day converted
# before is converted again with --overwrite, the files it no longer writes
# removed after, and kelvane-netcdf replaces each file whole, so a failed
# run leaves the day's files as they were. A day whose run fails is
# reported and not marked converted. A pending file per day
# (.kelvane-netcdf-pending.YYJJJ) marks a day whose files may be in place
# without their manifest lines (a killed run): the next run replaces them.
# Locks, busy sites, refused names, files reached twice and the summary
# follow the text mode's rules.
#
# Exit status: 0 when every data file is converted or was converted before;
# 1 when a conversion failed, a site was busy, a name was refused or a
# changed file was found and not converted again (the summary names them); 2 when the command line, the archive, the output folder or the
# converter is not usable.
set -uo pipefail
export LC_ALL=C

program=convert_archive
manifest_name="kelvane-manifest.tsv"
log_name="kelvane-convert.log"
pending_name=.kelvane-pending
lock_name=.kelvane-lock
redo_name=.kelvane-redo
data_file_pattern='.*/d[0-9]{5}[a-z]\.(mom|spc)'
# With --netcdf: the data files and the converter's text files sssYYJJJ.raw
# and sssYYJJJ.rat.
nc_input_pattern='.*/(d[0-9]{5}[a-z]\.(mom|spc)|[^/]{3}[0-9]{5}\.ra[wt])'
nc_manifest_name="kelvane-netcdf-manifest.tsv"
nc_log_name="kelvane-netcdf-convert.log"
nc_pending_prefix=.kelvane-netcdf-pending.
# Log lines kept from one conversion's messages: a damaged file can print one
# message per record.
message_lines=20

# The project's version. The build writes it into the installed copy; run
# from the source tree, the script reads it from the project() line of the
# CMakeLists.txt beside it.
archive_version=@KELVANE_VERSION@
if [ "$archive_version" = "@KELVANE_VERSION""@" ]; then
  archive_version=$(sed -n 's/^project(kelvane VERSION \([^ )]*\).*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt" 2>/dev/null || true)
  archive_version=${archive_version:-unknown}
fi

usage() {
  cat <<EOF
usage: tools/convert_archive.sh ARCHIVE OUTDIR [-j N] [--site SITE]... [--redo-changed] [--verify]
       tools/convert_archive.sh --netcdf [--stations FILE] ARCHIVE OUTDIR [-j N] [--site SITE]... [--verify]
Converts every dYYJJJx.mom / dYYJJJx.spc below the site folders of ARCHIVE
into OUTDIR/<site folder>/, N sites at a time (default: all cores).
--site SITE converts only that site folder of ARCHIVE (may be repeated);
an empty or unknown SITE, or one with a /, is refused.
--redo-changed converts again the files that changed since they were
converted, with every file that wrote to the same output files.
--verify also compares each converted file's content with its recorded hash.
--netcdf converts with \$KELVANE_NETCDF_BIN, or kelvane-netcdf on the PATH,
one run per site and day, the days of a site N at a time; --stations FILE
is handed to it. A changed input's day is converted again.
The converter is \$KELVANE_BIN, or kelvane on the PATH.
--version prints the version.
EOF
}

fail_setup() {
  echo "$program: $*" >&2
  exit 2
}

# Text with the bells and carriage returns of the converter's messages taken
# out and blank lines dropped.
clean_messages() { tr -d '\a\r' <"$1" | grep -v -e '^[[:space:]]*$' -e '^Exiting Kelvane$' || true; }

# ------------------------------------------------------------------ one site
# Rolls back an interrupted or failed conversion recorded in the pending file:
# output files are cut back to their recorded sizes, files not recorded are
# removed. The beam index pass writes only into the records of its own run,
# so what was there before the conversion is exactly what remains.
recover_pending() {
  local out=$1 pending=$1/$pending_name
  [ -f "$pending" ] || return 0
  local rel size mtime
  IFS=$'\t' read -r rel size mtime <"$pending"
  # Without its last line the pending file was cut short before the
  # converter started; with the conversion's manifest line it had finished.
  if [ "$(tail -n 1 "$pending")" != end ] || manifest_has "$out/$manifest_name" "$rel" "$size" "$mtime"; then
    rm -f "$pending"
    return 0
  fi
  declare -A before=()
  local name
  while IFS=$'\t' read -r size name; do
    [ "$size" = end ] || before[$name]=$size
  done < <(tail -n +2 "$pending")
  while IFS= read -r -d '' name; do
    if [ -n "${before[$name]+set}" ]; then
      truncate -s "${before[$name]}" "$out/$name"
    else
      rm -f "$out/$name"
    fi
  done < <(find "$out" -maxdepth 1 -type f \( -iname '*.raw' -o -iname '*.rat' \) -printf '%f\0')
  # A manifest line that was cut short goes too.
  [ -n "${before[$manifest_name]+set}" ] && truncate -s "${before[$manifest_name]}" "$out/$manifest_name"
  rm -f "$pending"
  echo "rolled back the unfinished conversion of $rel"
}

# Whether MANIFEST holds a line for REL with that SIZE and modification TIME
# in its first three fields.
manifest_has() {
  [ -f "$1" ] || return 1
  M_REL=$2 M_SIZE=$3 M_TIME=$4 awk -F '\t' '
    $1 == ENVIRON["M_REL"] && $2 == ENVIRON["M_SIZE"] && $3 == ENVIRON["M_TIME"] { found = 1; exit }
    END { exit !found }' "$1"
}

# A manifest whose last line was cut short by a crash loses that line, so
# that the next line appended does not run into it.
repair_manifest() {
  local manifest=$1
  [ -s "$manifest" ] || return 0
  [ -z "$(tail -c 1 "$manifest")" ] && return 0
  sed '$d' "$manifest" >"$manifest.tmp" && mv "$manifest.tmp" "$manifest"
}

# Finishes a redo recorded in the redo file: its output files are removed
# and its inputs' manifest lines dropped, so that those inputs are converted
# again into fresh files. The redo file is written whole before either
# starts, and both steps can be repeated, so a run interrupted in between is
# finished by the next run.
finish_redo() {
  local out=$1 redo=$1/$redo_name manifest=$1/$manifest_name
  [ -f "$redo" ] || return 0
  if [ "$(tail -n 1 "$redo")" != end ]; then
    rm -f "$redo"
    return 0
  fi
  declare -A again=()
  local what name rel line
  while IFS=$'\t' read -r what name; do
    case $what in
      input) again[$name]=1 ;;
      output) rm -f -- "$out/$name" || return 1 ;;
    esac
  done <"$redo"
  if [ -f "$manifest" ]; then
    while IFS= read -r line; do
      rel=${line%%$'\t'*}
      [ -n "${again[$rel]+set}" ] || printf '%s\n' "$line"
    done <"$manifest" >"$manifest.tmp" && "${sync_file[@]}" "$manifest.tmp" && mv -f "$manifest.tmp" "$manifest" ||
      return 1
  fi
  rm -f "$redo"
  echo "removed the output files and manifest lines of ${#again[@]} inputs to convert them again"
}

# Converts one site: every data file below SITE_DIR not yet in the manifest.
# Writes the site's counts and problems to RESULT_FILE, one per line:
#   converted N / skipped N / messages N / failed PATH<TAB>TEXT / changed PATH<TAB>TEXT
#
# A manifest line holds the input's path below the site folder, its size,
# its modification time in nanoseconds, the SHA-256 of its content and the
# output files its conversion appended to (names joined by /). Lines written
# before the hash and the outputs were recorded hold the first three fields
# with the time in whole seconds: such an input is compared by size and
# seconds, cannot be checked by its hash, and, as its outputs are unknown,
# is taken to have touched every output file of the site.
site_job() {
  local archive=$1 outdir=$2 results=$3 kelvane=$4 redo_changed=$5 verify=$6 site=$7
  local site_dir=$archive/$site out=$outdir/$site
  local result=$results/$site.result
  local converted=0 skipped=0 with_messages=0
  local problems=()

  if ! mkdir -p "$out"; then
    printf 'failed\t%s\tcannot create the output folder %s\n' "$site" "$out" >"$result"
    return 0
  fi
  local log=$out/$log_name manifest=$out/$manifest_name
  exec 9>"$out/$lock_name"
  # A busy site is reported and left for a later run; waiting could hang a
  # task behind a converter that never ends.
  if ! flock -n 9; then
    printf 'failed\t%s\tbusy: another run, or a converter left running by a killed run, is converting this site into %s; run again when it has ended\n' \
      "$site" "$out" >"$result"
    return 0
  fi
  sync_file=(sync)
  sync "$out/$lock_name" 2>/dev/null || sync_file=(:)
  {
    echo "== $(date -u +%Y-%m-%dT%H:%M:%SZ) converting $site_dir"
    recover_pending "$out"
    finish_redo "$out" || echo "cannot finish removing the files of an earlier redo"
  } >>"$log"
  if [ -f "$out/$redo_name" ]; then
    printf 'failed\t%s\tcannot finish removing the output files and manifest lines of inputs to convert again (%s); nothing converted\n' \
      "$site" "$out/$redo_name" >"$result"
    return 0
  fi
  repair_manifest "$manifest"
  # The manifest exists from here on, so that every pending record holds its
  # size. Each line is flushed to disk with sync where it can flush one file.
  if ! : 2>/dev/null >>"$manifest"; then
    printf 'failed\t%s\tcannot write the manifest %s\n' "$site" "$manifest" >"$result"
    return 0
  fi

  # A day-file name belongs to one file of the site: the one converted
  # before, else the first met. The same file reached twice (a link to a
  # folder) is converted once; another file of the same name would append a
  # second copy of its day, and is reported instead, unless it is the same.
  declare -A done_size=() done_time=() done_hash=() done_outputs=() done_older=() first_of_name=()
  local rel size mtime seconds file_id hash outputs base older_lines=0
  local manifest_order=()
  while IFS=$'\t' read -r rel size mtime hash outputs; do
    done_size[$rel]=$size
    done_time[$rel]=$mtime
    done_hash[$rel]=${hash:--}
    done_outputs[$rel]=$outputs
    [ -z "$hash" ] && done_older[$rel]=1 older_lines=$((older_lines + 1))
    manifest_order+=("$rel")
    base=${rel##*/}
    first_of_name[${base,,}]=$rel
  done <"$manifest"

  local inputs=()
  declare -A found=()
  select_inputs "$site_dir" "$data_file_pattern"

  # The inputs converted before that changed since: by size and time, and
  # with --verify by their content's hash too.
  declare -A changed_why=() changed_log=()
  local record now
  for record in "${inputs[@]}"; do
    split_record "$record"
    [ -n "${done_size[$rel]+set}" ] || continue
    if [ -n "${done_older[$rel]+set}" ]; then now=$seconds; else now=$mtime; fi
    if [ "${done_size[$rel]}" != "$size" ] || [ "${done_time[$rel]}" != "$now" ]; then
      changed_why[$rel]="size ${done_size[$rel]}, now $size"
      changed_log[$rel]="size and time ${done_size[$rel]} ${done_time[$rel]} when converted, now $size $now"
    elif [ "$verify" = 1 ]; then
      if [ "${done_hash[$rel]}" = - ]; then
        echo "not verified: $rel: its manifest line holds no hash (written by an older run)" >>"$log"
      else
        hash=$(sha256sum <"$site_dir/$rel") && hash=${hash%% *}
        if [ "$hash" != "${done_hash[$rel]}" ]; then
          changed_why[$rel]="same size and time, other content than its recorded hash"
          changed_log[$rel]="content hash ${done_hash[$rel]} when converted, now ${hash:-unreadable}"
        fi
      fi
    fi
  done

  # With --redo-changed, the output files that changed inputs appended to
  # are removed, with the manifest lines of every input that appended to
  # them (and so on, over the files those appended to), and all those
  # inputs are converted again below, in their order. Should one of them be
  # gone from the archive, the files are kept and the inputs reported.
  if [ "$redo_changed" = 1 ] && [ ${#changed_why[@]} -gt 0 ]; then
    declare -A again=() drop=()
    local name grown=1 missing=
    if [ "$older_lines" -gt 0 ]; then
      for rel in "${manifest_order[@]}"; do again[$rel]=1; done
      while IFS= read -r -d '' name; do drop[$name]=1; done < <(find "$out" -maxdepth 1 -type f \( -iname '*.raw' -o -iname '*.rat' \) -printf '%f\0')
    else
      for rel in "${!changed_why[@]}"; do again[$rel]=1; done
    fi
    while [ "$grown" = 1 ]; do
      grown=0
      for rel in "${manifest_order[@]}"; do
        local touched=() joins=0
        IFS=/ read -r -a touched <<<"${done_outputs[$rel]}"
        for name in "${touched[@]}"; do [ -n "${drop[$name]+set}" ] && joins=1; done
        if [ "$joins" = 1 ] && [ -z "${again[$rel]+set}" ]; then again[$rel]=1 grown=1; fi
        if [ -n "${again[$rel]+set}" ]; then
          for name in "${touched[@]}"; do
            [ -n "${drop[$name]+set}" ] || { drop[$name]=1; grown=1; }
          done
        fi
      done
    done
    for rel in "${manifest_order[@]}"; do
      [ -n "${again[$rel]+set}" ] && [ -z "${found[$rel]+set}" ] && missing=$rel && break
    done
    if [ -n "$missing" ]; then
      echo "cannot convert the changed inputs again: $missing appended to the same output files and is no longer in the site" >>"$log"
      problems+=("failed"$'\t'"$site"$'\t'"the changed inputs are not converted again: $site/$missing appended to the same output files and is no longer in the archive")
    elif ! {
      for rel in "${manifest_order[@]}"; do [ -n "${again[$rel]+set}" ] && printf 'input\t%s\n' "$rel"; done
      for name in "${!drop[@]}"; do printf 'output\t%s\n' "$name"; done
      echo end
    } >"$out/$redo_name" 2>/dev/null || ! "${sync_file[@]}" "$out/$redo_name"; then
      rm -f "$out/$redo_name"
      problems+=("failed"$'\t'"$site"$'\t'"the changed inputs are not converted again: cannot write $out/$redo_name")
    elif ! finish_redo "$out" >>"$log"; then
      # The redo file stays, for the next run to finish what it names.
      printf 'failed\t%s\tcannot remove the output files and manifest lines of the inputs to convert again (%s); nothing converted\n' \
        "$site" "$out/$redo_name" >"$result"
      return 0
    else
      for rel in "${manifest_order[@]}"; do
        [ -n "${again[$rel]+set}" ] || continue
        if [ -n "${changed_why[$rel]+set}" ]; then
          echo "converting again: $rel: ${changed_log[$rel]}" >>"$log"
        else
          echo "converting again: $rel: appended to the same output files as a changed input" >>"$log"
        fi
        unset "done_size[$rel]"
      done
      changed_why=()
    fi
  fi

  # Every conversion runs in the site's output folder. The per-file work
  # below starts no program but the converter, sha256sum, two finds and one
  # sync, so that the script costs little next to the conversions.
  cd "$out" || return 0
  local messages=$out/.kelvane-messages hash_file=$out/.kelvane-hash
  local path name status text undone hash_job
  for record in "${inputs[@]}"; do
    split_record "$record"
    if [ -n "${done_size[$rel]+set}" ]; then
      if [ -z "${changed_why[$rel]+set}" ]; then
        skipped=$((skipped + 1))
        continue
      fi
      problems+=("changed"$'\t'"$site/$rel"$'\t'"changed since it was converted (${changed_why[$rel]}); its output is already appended, so it is not converted again")
      echo "changed: $rel: ${changed_log[$rel]}; not converted again" >>"$log"
      continue
    fi

    # The pending file records the output files as they are, so that this
    # conversion can be undone if it fails or the run is interrupted; its
    # last line tells that it was written whole before the converter started.
    # The manifest's size is kept with them, so that a manifest line cut
    # short by a full disk is taken back with the conversion.
    if ! { printf '%s\t%s\t%s\n' "$rel" "$size" "$mtime" &&
      find . -maxdepth 1 -type f \( -iname '*.raw' -o -iname '*.rat' -o -name "$manifest_name" \) \
        -printf '%s\t%f\n' &&
      echo end; } >"$pending_name" 2>"$messages"; then
      text=$(clean_messages "$messages")
      {
        echo "FAILED: $rel: cannot record the output files before converting it; not converted"
        summarise "$text"
      } >>"$log"
      problems+=("failed"$'\t'"$site/$rel"$'\t'"not converted: cannot write $out/$pending_name: $(headline "$text")")
      continue
    fi

    path=$site_dir/$rel
    name=${path##*/}
    # The hash of what is converted, taken while the converter reads it
    # (on another core: a day file takes about as long to hash as to
    # convert).
    sha256sum <"$path" >"$hash_file" 2>/dev/null &
    hash_job=$!
    status=0
    # The converter inherits the lock's descriptor, so that a converter left
    # running after its job was killed keeps the site locked until it ends:
    # a rerun meanwhile would take back and redo the file while the converter
    # still appends to it.
    "$kelvane" "$name" "${path%/*}" /v </dev/null >"$messages" 2>&1 || status=$?
    hash=
    wait "$hash_job" && read -r hash _ <"$hash_file"
    [ -n "$hash" ] || hash=-

    # With /v a conversion without messages prints only the exiting line.
    text=
    IFS= read -r -d '' text <"$messages" || true
    if [ "$text" = $'\nExiting Kelvane\n' ]; then
      text=
    else
      text=$(clean_messages "$messages")
    fi
    # The output files this conversion appended to: those that grew or are
    # new since the pending file recorded them.
    outputs=
    if [ "$status" -eq 0 ]; then
      declare -A was=()
      local was_size was_name
      {
        read -r _
        while IFS=$'\t' read -r was_size was_name; do
          [ -n "$was_name" ] && was[$was_name]=$was_size
        done
      } <"$pending_name"
      local grown=()
      while IFS=$'\t' read -r -d '' was_size was_name; do
        [ "${was[$was_name]:-}" = "$was_size" ] || grown+=("$was_name")
      done < <(find . -maxdepth 1 -type f \( -iname '*.raw' -o -iname '*.rat' \) -printf '%s\t%f\0')
      unset was
      # In name order, without starting sort for a few names.
      local i j
      for ((i = 1; i < ${#grown[@]}; ++i)); do
        for ((j = i; j > 0; --j)); do
          [[ ${grown[j - 1]} > ${grown[j]} ]] || break
          was_name=${grown[j]} grown[j]=${grown[j - 1]} grown[j - 1]=$was_name
        done
      done
      for was_name in "${grown[@]}"; do outputs+=${outputs:+/}$was_name; done
    fi
    # Once its manifest line is on disk the pending file stands for a
    # finished conversion and is left for the next one to replace. A line
    # that cannot be written whole, or flushed, would leave output that the
    # next run converts again: the conversion is taken back instead.
    # Its error goes after the converter's messages: emptying the messages
    # file first would free the room the line needs on a full disk, and
    # hide the fault.
    if [ "$status" -eq 0 ] &&
      ! { printf '%s\t%s\t%s\t%s\t%s\n' "$rel" "$size" "$mtime" "$hash" "${outputs:--}" >>"$manifest" &&
        "${sync_file[@]}" "$manifest"; } 2>>"$messages"; then
      undone=$(recover_pending "$out")
      text=$(clean_messages "$messages")
      text=${text##*$'\n'}
      {
        echo "FAILED: $rel: converted, but its manifest line could not be written; taken back"
        summarise "$text"
        [ -n "$undone" ] && echo "  $undone"
      } >>"$log"
      problems+=("failed"$'\t'"$site/$rel"$'\t'"converted, but its line in $manifest could not be written, so the conversion was taken back: ${text:-no message}")
    elif [ "$status" -eq 0 ]; then
      converted=$((converted + 1))
      if [ -n "$text" ]; then
        with_messages=$((with_messages + 1))
        {
          echo "converted with messages: $rel"
          summarise "$text"
        } >>"$log"
      fi
    else
      undone=$(recover_pending "$out")
      {
        echo "FAILED: $rel: status $status"
        summarise "$text"
        [ -n "$undone" ] && echo "  $undone"
      } >>"$log"
      problems+=("failed"$'\t'"$site/$rel"$'\t'"status $status: $(headline "$text")")
    fi
  done
  rm -f "$messages" "$pending_name" "$hash_file"

  echo "== converted $converted, skipped $skipped (converted before), ${#problems[@]} problems" >>"$log"
  {
    echo "converted $converted"
    echo "skipped $skipped"
    echo "messages $with_messages"
    [ ${#problems[@]} -gt 0 ] && printf '%s\n' "${problems[@]}"
  } >"$result"
  return 0
}

# The data files below SITE_DIR whose names match PATTERN (a find
# -iregex), in the order of conversion, into the array inputs, each as
# "name<TAB>path<TAB>device:inode<TAB>size<TAB>time", and every path found
# into the set found. A day-file name belongs to one file of the site: the
# one converted before (first_of_name holds those), else the first met. The
# same file reached twice (a link to a folder) is taken once; another file
# of the same name would add a second copy of its day, and is reported
# instead (into problems and the log), unless it is the same. A path with a
# control character in it (a newline, a tab) would break its manifest line,
# and the file would be converted again on every run: such a file is
# reported and not converted.
select_inputs() {
  local site_dir=$1 pattern=$2
  local records=() record shown rel size mtime seconds file_id base owner
  declare -A seen_file=()
  mapfile -d '' records < <(cd "$site_dir" && find -L . -type f -regextype posix-extended -iregex "$pattern" \
             \( -path '*[[:cntrl:]]*' -printf '!%P\0' -o -printf '%f\t%P\t%D:%i\t%s\t%T@\0' \) |
             sort -z -f -t $'\t' -k1,1 -k2)
  for record in "${records[@]}"; do
    if [ "${record:0:1}" = '!' ]; then
      printf -v shown '%q' "${record:1}"
      echo "REFUSED: $shown: the path holds a control character (a newline, a tab); not converted, rename it" >>"$log"
      printf -v shown '%q' "$site/${record:1}"
      problems+=("failed"$'\t'"$shown"$'\t'"not converted: the path holds a control character (a newline, a tab); rename it")
      continue
    fi
    split_record "$record"
    found[$rel]=1
    if [ -n "${seen_file[$file_id]+set}" ]; then
      echo "same file as ${seen_file[$file_id]}: $rel; not converted again" >>"$log"
      continue
    fi
    seen_file[$file_id]=$rel
    base=${rel##*/}
    owner=${first_of_name[${base,,}]:-}
    if [ -z "$owner" ]; then
      first_of_name[${base,,}]=$rel
    elif [ "$owner" != "$rel" ]; then
      if cmp -s -- "$site_dir/$owner" "$site_dir/$rel"; then
        echo "same content as $owner: $rel; not converted again" >>"$log"
      else
        echo "REFUSED: $rel: another file of the same day-file name, $owner, is this site's; not converted" >>"$log"
        problems+=("failed"$'\t'"$site/$rel"$'\t'"not converted: $site/$owner has the same day-file name and other content; keep one of them")
      fi
      continue
    fi
    inputs+=("$record")
  done
}

# Splits one record of the site's file list into rel, file_id, size, mtime
# (nanoseconds) and seconds.
split_record() {
  local record=$1 time fraction=
  time=${record##*$'\t'} record=${record%$'\t'*}
  size=${record##*$'\t'} record=${record%$'\t'*}
  file_id=${record##*$'\t'} record=${record%$'\t'*}
  rel=${record#*$'\t'}
  seconds=${time%.*}
  [ "$seconds" != "$time" ] && fraction=${time#*.}
  fraction=${fraction}000000000
  mtime=$seconds${fraction:0:9}
}

# ------------------------------------------------------------ NetCDF mode
# With --netcdf the unit of work is one site and day: every input of that
# day (its a, b, ... files, moments and spectra alike, and the converter's
# old text files of the day) goes to one kelvane-netcdf run, which merges
# them into that day's files. The days of a site run side by side.

# The day an input belongs to, as YYJJJ, into unit_day ("" for a name that
# is no input): dYYJJJx.mom / dYYJJJx.spc, and sssYYJJJ.raw / sssYYJJJ.rat,
# the converter's text files.
day_of_input() {
  local name=${1,,}
  unit_day=
  case $name in
    d[0-9][0-9][0-9][0-9][0-9][a-z].mom | d[0-9][0-9][0-9][0-9][0-9][a-z].spc) unit_day=${name:1:5} ;;
    ???[0-9][0-9][0-9][0-9][0-9].raw | ???[0-9][0-9][0-9][0-9][0-9].rat) unit_day=${name:3:5} ;;
  esac
}

# Appends TEXT to FILE whole, under a lock of the file, so that the days
# running side by side do not mix their lines; with FLUSH=1 it is flushed
# to disk too.
append_locked() {
  local file=$1 text=$2 flush=${3:-0}
  # shellcheck disable=SC2094 # the descriptor only holds the lock and appends
  {
    flock 8 && printf '%s' "$text" >&8 && { [ "$flush" = 0 ] || "${sync_file[@]}" "$file"; }
  } 8>>"$file"
}

# One site and day. UNIT_FILE holds the day (YYJJJ), whether its files are
# replaced (1 for a day converted before or left unfinished), the day's
# date as YYMMDD, the output files of its last conversion (joined by /),
# and then one line per input: "path below the site<TAB>size<TAB>time".
# Writes UNIT_FILE.result: converted / again / messages / failed PATH<TAB>TEXT.
netcdf_day_job() {
  local out=$1 site_dir=$2 converter=$3 stations=$4 site=$5 unit=$6
  local log=$out/$nc_log_name manifest=$out/$nc_manifest_name result=$6.result
  local day overwrite yymmdd earlier rel size mtime hash
  local -a rels=() sizes=() times=() paths=()
  {
    read -r day
    read -r overwrite
    read -r yymmdd
    IFS= read -r earlier
    while IFS=$'\t' read -r rel size mtime; do
      rels+=("$rel") sizes+=("$size") times+=("$mtime") paths+=("$site_dir/$rel")
    done
  } <"$unit"
  sync_file=(sync)
  sync "$manifest" 2>/dev/null || sync_file=(:)
  cd "$out" || { printf 'failed\t%s\tcannot enter %s\n' "$site/$day" "$out" >"$result"; return 0; }
  local pending=$nc_pending_prefix$day messages=.kelvane-netcdf-messages.$day
  local day_files=("-name" "*_[0-9][0-9]${yymmdd}_*.nc")
  local before after
  before=$(find . -maxdepth 1 -type f "${day_files[@]}" -printf '%i\t%f\n' | sort)
  # The pending file marks a day whose files may be partly in place: until
  # its manifest lines are written, the next run replaces them.
  if ! { echo end >"$pending" && "${sync_file[@]}" "$pending"; } 2>/dev/null; then
    rm -f "$pending"
    printf 'failed\t%s\tnot converted: cannot write %s\n' "$site/${rels[0]}" "$out/$pending" >"$result"
    return 0
  fi
  # The hashes of what is converted, taken while the converter reads it.
  local hash_file=.kelvane-netcdf-hashes.$day hash_job
  for rel in "${paths[@]}"; do sha256sum <"$rel" || echo -; done >"$hash_file" 2>/dev/null &
  hash_job=$!
  local args=(-o "$out")
  [ "$overwrite" = 1 ] && args+=(--overwrite)
  [ -n "$stations" ] && args+=(--stations "$stations")
  local status=0
  # The converter inherits the site lock's descriptor, as in the text mode.
  "$converter" "${args[@]}" -- "${paths[@]}" </dev/null >"$messages" 2>&1 || status=$?
  local text
  text=$(clean_messages "$messages")
  local hashes=() i
  wait "$hash_job"
  while read -r hash _; do hashes+=("$hash"); done <"$hash_file"
  rm -f "$hash_file"
  after=$(find . -maxdepth 1 -type f "${day_files[@]}" -printf '%i\t%f\n' | sort)
  # The day's files that this run put in place: new names, or names that
  # now stand for another file.
  local outputs=() line
  while IFS= read -r line; do
    [ -n "$line" ] && outputs+=("$line")
  done < <(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | cut -f 2- | sort)
  local shown_inputs
  shown_inputs=$(printf '%s ' "${rels[@]}")
  if [ "$status" -eq 0 ] && [ ${#outputs[@]} -eq 0 ]; then
    text="${text:+$text$'\n'}ended with status 0 but put no file of the day in place"
    status="0, but no file"
  fi
  if [ "$status" != 0 ]; then
    [ "$before" = "$after" ] && rm -f "$pending"
    rm -f "$messages"
    append_locked "$log" "$(printf 'FAILED: day %s (%s): status %s\n' "$day" "${shown_inputs% }" "$status"; summarise "$text")"$'\n'
    printf 'failed\t%s\tstatus %s: %s\n' "$site/${rels[0]} (day $day)" "$status" "$(headline "$text")" >"$result"
    return 0
  fi
  local joined
  joined=$(printf '%s/' "${outputs[@]}")
  joined=${joined%/}
  local lines=
  for i in "${!rels[@]}"; do
    lines+="${rels[i]}"$'\t'"${sizes[i]}"$'\t'"${times[i]}"$'\t'"${hashes[i]:--}"$'\t'"$day"$'\t'"$joined"$'\n'
  done
  if ! append_locked "$manifest" "$lines" 1 2>>"$messages"; then
    text=$(clean_messages "$messages")
    # A day converted for the first time is taken back; a day whose files
    # were replaced keeps its pending file, so that the next run replaces
    # them again.
    if [ "$overwrite" = 0 ]; then
      rm -f -- "${outputs[@]}" "$pending"
    fi
    rm -f "$messages"
    append_locked "$log" "FAILED: day $day: converted, but its manifest lines could not be written"$'\n'
    printf 'failed\t%s\tconverted, but its lines in %s could not be written: %s\n' "$site/${rels[0]} (day $day)" \
      "$manifest" "${text##*$'\n'}" >"$result"
    return 0
  fi
  # Files of the day's last conversion that this one no longer writes.
  local stale=() name kept
  IFS=/ read -r -a stale <<<"$earlier"
  for name in "${stale[@]}"; do
    kept=0
    for line in "${outputs[@]}"; do [ "$line" = "$name" ] && kept=1; done
    [ "$kept" = 1 ] || rm -f -- "$name"
  done
  rm -f "$pending" "$messages"
  {
    echo "converted"
    [ "$overwrite" = 1 ] && echo "again"
    [ -n "$text" ] && echo "messages"
  } >"$result"
  local what="converted day $day"
  [ "$overwrite" = 1 ] && what="converted day $day again"
  append_locked "$log" "$(echo "$what: ${shown_inputs% } -> $joined"; summarise "$text")"$'\n'
  return 0
}

# Converts one site with kelvane-netcdf: every day with an input not yet in
# the site's manifest, or changed since, runs, JOBS days at a time. Writes
# the site's counts and problems to the site's result file:
#   converted N / again N / skipped N / messages N / failed PATH<TAB>TEXT
#
# A manifest line holds an input's path below the site folder, its size,
# its modification time in nanoseconds, the SHA-256 of its content, its day
# and the output files of that day's conversion (joined by /). A day
# converted again appends new lines; the last line of a path is the one
# that counts.
netcdf_site_job() {
  local archive=$1 outdir=$2 results=$3 converter=$4 stations=$5 verify=$6 jobs=$7 site=$8
  local site_dir=$archive/$site out=$outdir/$site
  local result=$results/$site.result
  local problems=()
  if ! mkdir -p "$out"; then
    printf 'failed\t%s\tcannot create the output folder %s\n' "$site" "$out" >"$result"
    return 0
  fi
  local log=$out/$nc_log_name manifest=$out/$nc_manifest_name
  exec 9>"$out/$lock_name"
  if ! flock -n 9; then
    printf 'failed\t%s\tbusy: another run, or a converter left running by a killed run, is converting this site into %s; run again when it has ended\n' \
      "$site" "$out" >"$result"
    return 0
  fi
  echo "== $(date -u +%Y-%m-%dT%H:%M:%SZ) converting $site_dir" >>"$log"
  repair_manifest "$manifest"
  if ! : 2>/dev/null >>"$manifest"; then
    printf 'failed\t%s\tcannot write the manifest %s\n' "$site" "$manifest" >"$result"
    return 0
  fi

  declare -A done_size=() done_time=() done_hash=() done_day=() day_outputs=() first_of_name=()
  local rel size mtime seconds file_id hash day outputs base
  while IFS=$'\t' read -r rel size mtime hash day outputs; do
    done_size[$rel]=$size done_time[$rel]=$mtime done_hash[$rel]=$hash done_day[$rel]=$day
    day_outputs[$day]=$outputs
    base=${rel##*/}
    first_of_name[${base,,}]=$rel
  done <"$manifest"

  local inputs=()
  declare -A found=()
  select_inputs "$site_dir" "$nc_input_pattern"

  # The inputs of each day, and whether the day is to run: an input not in
  # the manifest or changed since (size, time, with --verify content), or a
  # pending file left by a run that did not finish the day.
  declare -A day_inputs=() day_runs=()
  local record unit_day days=()
  for record in "${inputs[@]}"; do
    split_record "$record"
    day_of_input "${rel##*/}"
    [ -n "${day_inputs[$unit_day]+set}" ] || days+=("$unit_day")
    day_inputs[$unit_day]+="$rel"$'\t'"$size"$'\t'"$mtime"$'\n'
    if [ -z "${done_size[$rel]+set}" ] || [ "${done_day[$rel]}" != "$unit_day" ]; then
      day_runs[$unit_day]=1
    elif [ "${done_size[$rel]}" != "$size" ] || [ "${done_time[$rel]}" != "$mtime" ]; then
      day_runs[$unit_day]=1
      echo "changed: $rel: size and time ${done_size[$rel]} ${done_time[$rel]} when converted, now $size $mtime; its day is converted again" >>"$log"
    elif [ "$verify" = 1 ]; then
      hash=$(sha256sum <"$site_dir/$rel") && hash=${hash%% *}
      if [ "$hash" != "${done_hash[$rel]}" ]; then
        day_runs[$unit_day]=1
        echo "changed: $rel: content hash ${done_hash[$rel]} when converted, now ${hash:-unreadable}; its day is converted again" >>"$log"
      fi
    fi
    [ -f "$out/$nc_pending_prefix$unit_day" ] && day_runs[$unit_day]=1
  done

  local units=() skipped=0 unit yy jjj year
  mkdir -p "$results/$site.days" || { printf 'failed\t%s\tcannot write %s\n' "$site" "$results" >"$result"; return 0; }
  for day in "${days[@]}"; do
    if [ -z "${day_runs[$day]+set}" ]; then
      skipped=$((skipped + 1))
      continue
    fi
    yy=${day:0:2} jjj=${day:2:3}
    year=$((10#$yy < 70 ? 2000 + 10#$yy : 1900 + 10#$yy))
    unit=$results/$site.days/$day
    {
      echo "$day"
      # A day converted before, or left unfinished, has its files replaced.
      if [ -n "${day_outputs[$day]+set}" ] || [ -f "$out/$nc_pending_prefix$day" ]; then echo 1; else echo 0; fi
      date -u -d "$year-01-01 +$((10#$jjj - 1)) days" +%y%m%d
      echo "${day_outputs[$day]:-}"
      printf '%s' "${day_inputs[$day]}"
    } >"$unit"
    units+=("$unit")
  done

  if [ ${#units[@]} -gt 0 ]; then
    local job=(bash "$self" --netcdf-day-job "$out" "$site_dir" "$converter" "$stations" "$site")
    if [ "${KELVANE_ARCHIVE_RUNNER:-parallel}" = parallel ] && command -v parallel >/dev/null; then
      printf '%s\0' "${units[@]}" | parallel --will-cite -0 -q -j "$jobs" "${job[@]}"
    else
      printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$jobs" "${job[@]}"
    fi
  fi

  local converted=0 again=0 with_messages=0 what where text
  for unit in "${units[@]}"; do
    if [ ! -f "$unit.result" ]; then
      problems+=("failed"$'\t'"$site (day ${unit##*/})"$'\t'"the day's job ended without finishing; see $log")
      continue
    fi
    while IFS=$'\t' read -r what where text; do
      case $what in
        converted) converted=$((converted + 1)) ;;
        again) again=$((again + 1)) ;;
        messages) with_messages=$((with_messages + 1)) ;;
        failed) problems+=("failed"$'\t'"$where"$'\t'"$text") ;;
      esac
    done <"$unit.result"
  done
  echo "== converted $converted days ($again again), skipped $skipped (converted before), ${#problems[@]} problems" >>"$log"
  {
    echo "converted $converted"
    echo "again $again"
    echo "skipped $skipped"
    echo "messages $with_messages"
    [ ${#problems[@]} -gt 0 ] && printf '%s\n' "${problems[@]}"
  } >"$result"
  return 0
}

# The line that says why a conversion failed: the converter's own error
# message where there is one, else the first message.
headline() {
  local line
  line=$(printf '%s\n' "$1" | grep -m 1 'Kelvane32 Error: ') || line=$(printf '%s\n' "$1" | head -n 1)
  printf '%s' "${line:-no message}"
}

# The first message_lines lines of a conversion's messages, indented.
summarise() {
  local text=$1
  [ -n "$text" ] || return 0
  local total
  total=$(printf '%s\n' "$text" | wc -l)
  printf '%s\n' "$text" | head -n "$message_lines" | sed 's/^/  /'
  [ "$total" -gt "$message_lines" ] && echo "  ... and $((total - message_lines)) more lines"
  return 0
}

# Without GNU parallel's bar, a bar of the sites finished, redrawn every
# second until it is stopped.
show_progress() {
  local total=$1 finished width=40 filled
  while :; do
    finished=$(find "$results" -name '*.result' | wc -l)
    filled=$((finished * width / total))
    printf '\r%s: [%-*s] %d of %d sites' "$program" "$width" "$(printf '%*s' "$filled" '' | tr ' ' '#')" \
      "$finished" "$total" >&2
    sleep 1
  done
}

if [ "${1:-}" = --site-job ]; then
  shift
  site_job "$@"
  exit 0
fi
if [ "${1:-}" = --netcdf-day-job ]; then
  shift
  netcdf_day_job "$@"
  exit 0
fi

# ------------------------------------------------------------------ the run
jobs=$(nproc)
args=()
only=()
redo_changed=0
verify=0
netcdf=0
stations=
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --version) echo "convert_archive.sh $archive_version"; exit 0 ;;
    --site) [ $# -ge 2 ] || fail_setup "--site needs a site folder name"; only+=("$2"); shift 2 ;;
    --redo-changed) redo_changed=1; shift ;;
    --verify) verify=1; shift ;;
    --netcdf) netcdf=1; shift ;;
    --stations) [ $# -ge 2 ] || fail_setup "--stations needs a file"; stations=$2; shift 2 ;;
    -j) [ $# -ge 2 ] || fail_setup "-j needs a number"; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    -*) usage >&2; fail_setup "unknown option $1" ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#args[@]} -eq 2 ] || { usage >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || fail_setup "-j wants a whole number of 1 or more, got '$jobs'"

[ -d "${args[0]}" ] || fail_setup "${args[0]}: not a folder"
archive=$(cd "${args[0]}" && pwd) || fail_setup "${args[0]}: cannot be entered"
mkdir -p "${args[1]}" 2>/dev/null || fail_setup "${args[1]}: cannot create the output folder"
outdir=$(cd "${args[1]}" && pwd) || fail_setup "${args[1]}: cannot be entered"

if [ "$netcdf" = 1 ]; then
  # A day's NetCDF files are written whole and replaced whole: a changed
  # input always gets its day converted again.
  [ "$redo_changed" = 0 ] || fail_setup "--redo-changed is for the text files; with --netcdf a changed input's day is always converted again"
  if [ -n "$stations" ]; then
    { [ -f "$stations" ] && [ -r "$stations" ]; } || fail_setup "$stations: not a readable stations file"
    stations=$(cd "$(dirname "$stations")" && pwd)/$(basename "$stations")
  fi
  kelvane=${KELVANE_NETCDF_BIN:-$(command -v kelvane-netcdf || true)}
  [ -n "$kelvane" ] || fail_setup "no converter: put kelvane-netcdf on the PATH or name it in KELVANE_NETCDF_BIN"
  { [ -f "$kelvane" ] && [ -x "$kelvane" ]; } || fail_setup "$kelvane: not an executable program"
  kelvane=$(cd "$(dirname "$kelvane")" && pwd)/$(basename "$kelvane")
  "$kelvane" --help </dev/null 2>&1 | grep -q '^Usage: kelvane-netcdf ' ||
    fail_setup "$kelvane: not kelvane-netcdf (its --help does not print kelvane-netcdf's usage)"
else
  [ -z "$stations" ] || fail_setup "--stations is for --netcdf"
  kelvane=${KELVANE_BIN:-$(command -v kelvane || true)}
  [ -n "$kelvane" ] || fail_setup "no converter: put kelvane on the PATH or name it in KELVANE_BIN"
  { [ -f "$kelvane" ] && [ -x "$kelvane" ]; } || fail_setup "$kelvane: not an executable program"
  kelvane=$(cd "$(dirname "$kelvane")" && pwd)/$(basename "$kelvane")
  # Run without arguments the converter prints its usage. Any other program
  # that ends with status 0 (true, a wrapper that lost its converter) would
  # have every file marked converted with no output.
  "$kelvane" </dev/null 2>&1 | grep -q '^Usage: *Kelvane filename inpath' ||
    fail_setup "$kelvane: not the kelvane converter (run without arguments, it does not print kelvane's usage)"
fi
for tool in flock truncate find sort cmp comm sha256sum awk; do
  command -v "$tool" >/dev/null || fail_setup "$tool is needed and not installed"
done

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# The run's scratch folder is kept in the output folder, where a run that was
# killed leaves it for the next run to remove: each run holds a lock on its
# own, so that only the folders of runs that have ended are removed. The
# output folder's own lock keeps another run from taking a new folder for a
# stale one before its run has locked it.
exec 6<"$outdir"
flock 6 || fail_setup "$outdir: cannot lock the output folder"
for stale in "$outdir/.$program".*/; do
  [ -d "$stale" ] || continue
  # shellcheck disable=SC2094 # the lock is taken on the folder that goes
  { flock -n 7 && rm -rf "$stale"; } 7<"$stale"
done
results=$(mktemp -d "$outdir/.$program.XXXXXX") || fail_setup "$outdir: cannot create a scratch folder"
trap 'rm -rf "$results"' EXIT
exec 7<"$results"
flock -n 7 || fail_setup "$results: cannot lock the run's scratch folder"
exec 6<&-

# An output folder inside the archive is not a site.
sites=()
refused_sites=0
if [ ${#only[@]} -gt 0 ]; then
  # A site is one folder right below the archive: an empty name would make
  # the archive itself one site, with all sites' records in one set of files.
  declare -A named=()
  for site in "${only[@]}"; do
    [ -n "$site" ] || fail_setup "--site needs a site folder name, got an empty one"
    [[ $site != */* ]] || fail_setup "--site $site: a site is a folder right below the archive, without /"
    [[ $site != *[[:cntrl:]]* ]] || fail_setup "--site $(printf %q "$site"): a site name with a control character"
    [[ $site != . && $site != .. && -d $archive/$site ]] ||
      fail_setup "$archive/$site: no such site folder"
    [ -n "${named[$site]+set}" ] && continue
    named[$site]=1
    sites+=("$site")
  done
else
  while IFS= read -r -d '' site; do
    [ "$(cd "$archive/$site" && pwd -P)" = "$(cd "$outdir" && pwd -P)" ] && continue
    if [[ $site == *[[:cntrl:]]* ]]; then
      echo "$program: $(printf %q "$archive/$site"): the site folder's name holds a control character" \
        "(a newline, a tab); not converted, rename it" >&2
      refused_sites=$((refused_sites + 1))
      continue
    fi
    sites+=("$site")
  done < <(find -L "$archive" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\0' | sort -z -f)
fi
if [ ${#only[@]} -eq 0 ]; then
  while IFS= read -r -d '' stray; do
    echo "$program: $archive/$stray: not in a site folder; left alone" >&2
  done < <(find "$archive" -maxdepth 1 -type f -regextype posix-extended \
             -iregex '.*/d[0-9]{5}[a-z]\.(mom|spc)' -printf '%f\0')
fi
if [ ${#sites[@]} -eq 0 ]; then
  echo "$program: $archive: no site folders" >&2
  [ "$refused_sites" -eq 0 ]
  exit
fi

job=(bash "$self" --site-job "$archive" "$outdir" "$results" "$kelvane" "$redo_changed" "$verify")
if [ "$netcdf" = 1 ]; then
  # The sites one after the other, the days of each side by side.
  for site in "${sites[@]}"; do
    (netcdf_site_job "$archive" "$outdir" "$results" "$kelvane" "$stations" "$verify" "$jobs" "$site")
  done
elif [ "${KELVANE_ARCHIVE_RUNNER:-parallel}" = parallel ] && command -v parallel >/dev/null; then
  bar=()
  [ -t 2 ] && bar=(--bar)
  printf '%s\0' "${sites[@]}" | parallel --will-cite -0 -q -j "$jobs" "${bar[@]}" "${job[@]}"
else
  monitor=
  if [ -t 2 ]; then
    show_progress "${#sites[@]}" &
    monitor=$!
  fi
  printf '%s\0' "${sites[@]}" | xargs -0 -n 1 -P "$jobs" "${job[@]}"
  if [ -n "$monitor" ]; then
    kill "$monitor" 2>/dev/null
    wait "$monitor" 2>/dev/null
    printf '\n' >&2
  fi
fi

# ------------------------------------------------------------------ summary
converted=0 skipped=0 with_messages=0 failed=$refused_sites changed=0 again=0
site_log=$log_name
[ "$netcdf" = 1 ] && site_log=$nc_log_name
for site in "${sites[@]}"; do
  result=$results/$site.result
  if [ ! -f "$result" ]; then
    echo "$program: $site: the site's job ended without finishing; see $outdir/$site/$site_log" >&2
    failed=$((failed + 1))
    continue
  fi
  while IFS=$'\t' read -r what where text; do
    case $what in
      "converted "*) converted=$((converted + ${what#converted })) ;;
      "skipped "*) skipped=$((skipped + ${what#skipped })) ;;
      "again "*) again=$((again + ${what#again })) ;;
      "messages "*) with_messages=$((with_messages + ${what#messages })) ;;
      failed) failed=$((failed + 1)); echo "$program: $where: failed, $text" >&2 ;;
      changed) changed=$((changed + 1)); echo "$program: $where: $text" >&2 ;;
    esac
  done <"$result"
done

site_count="${#sites[@]} sites"
[ ${#sites[@]} -eq 1 ] && site_count="1 site"
if [ "$netcdf" = 1 ]; then
  days_converted="$converted days" days_before="$skipped days"
  [ "$converted" -eq 1 ] && days_converted="1 day"
  [ "$skipped" -eq 1 ] && days_before="1 day"
  echo "$program: $site_count: $days_converted converted ($again again, $with_messages with messages" \
    "in the site log), $days_before converted before, $failed failed"
else
  echo "$program: $site_count: $converted converted ($with_messages with messages in the site log)," \
    "$skipped converted before, $changed changed, $failed failed"
fi
[ "$failed" -eq 0 ] && [ "$changed" -eq 0 ]
