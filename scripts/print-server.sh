#!/usr/bin/env bash
# A private CUPS print server for the printing tests, never the machine's own print system: its
# configuration, spool, logs and socket all lie in one folder, and its queues keep every job
# byte for byte.
#
#   print-server.sh start DIR [OWNER_PID] [QUEUES]
#       Starts cupsd on DIR/cups.sock (point CUPS_SERVER there) and adds the queues, the first
#       one the default: QUEUES is a space-separated list of NAME:PAPER with PAPER Letter, Legal
#       or A4 (default "Keep:Letter KeepA4:A4"; "" for a server without any queue). Each job of a
#       queue is kept as DIR/jobs/<queue>-<id>.pdf beside <queue>-<id>.txt, which holds the
#       job's title, copies and options. NAME:PAPER:fail is a queue whose backend fails every job
#       at once, and which aborts the job then (printer-error-policy abort-job). NAME:PAPER:gate
#       is a slow printer: its backend holds each job (processing) until the file DIR/gates/NAME
#       exists, then keeps the job when the file says "keep" and fails it (aborted) when it says
#       "fail"; after 10 minutes without it, it fails the job. NAME:PAPER:crash[:POLICY] is a printer whose
#       backend takes each job and crashes, under the queue's default error policy (stop-printer)
#       or POLICY (retry-job, retry-current-job, abort-job). NAME:PAPER:slow:SECONDS is a
#       printer that takes SECONDS (default 3) to print each job, then keeps it. With OWNER_PID
#       the server stops by itself once that process has ended, whatever way it ended.
#       Exit code 77 when no server can be started here (cupsd not installed, not root), with
#       the reason on standard error.
#   print-server.sh add DIR QUEUES
#       Adds the queues (as above) to the server running in DIR.
#   print-server.sh stop DIR
#       Stops the server started in DIR and waits until it is gone.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start DIR [OWNER_PID] [QUEUES] | add DIR QUEUES | stop DIR" >&2
  exit 2
fi

# Whether the process runs (a zombie waiting for its parent to reap it has ended).
alive() {
  [ -r "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat" 2>/dev/null
}

stop_server() {
  local pidfile="$dir/cupsd.pid"
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      alive "$pid" || break
      sleep 0.02
    done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
  if [ -f "$dir/watch.pid" ]; then
    kill -TERM "$(cat "$dir/watch.pid")" 2>/dev/null || true
    rm -f "$dir/watch.pid"
  fi
}

if [ "$cmd" = stop ]; then
  stop_server
  exit 0
fi
[ "$cmd" = start ] || [ "$cmd" = add ] || {
  echo "unknown command $cmd" >&2
  exit 2
}

# Adds the queues (NAME:PAPER[:KIND[:ARG]] ...); the first one of a new server is the default.
add_queues() {
  local first="" q name paper kind seconds device policy
  for q in $1; do
    IFS=: read -r name paper kind seconds <<<"$q"
    ppd "$paper" >"$dir/$name.ppd"
    device="keep:$dir/jobs"
    policy=()
    if [ "$kind" = fail ]; then
      device="fail:/"
      policy=(-o printer-error-policy=abort-job)
    elif [ "$kind" = slow ]; then
      device="slow:${seconds:-3}:$dir/jobs"
    elif [ "$kind" = crash ]; then
      device="crash:/"
      [ -z "$seconds" ] || policy=(-o "printer-error-policy=$seconds")
    elif [ "$kind" = gate ]; then
      device="gate:$dir"
      policy=(-o printer-error-policy=abort-job)
    fi
    lpadmin -p "$name" -E -v "$device" -P "$dir/$name.ppd" "${policy[@]}" 2>"$dir/log/lpadmin.err" || {
      echo "could not add the queue $name:" >&2
      cat "$dir/log/lpadmin.err" >&2
      stop_server
      exit 1
    }
    [ -n "$first" ] || first=$name
  done
  [ "$cmd" != start ] || [ -z "$first" ] || lpadmin -d "$first"
}

owner=${3:-}
queues=${4-Keep:Letter KeepA4:A4}
cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
if [ ! -x "$cupsd" ] || [ ! -x /usr/lib/cups/daemon/cups-exec ]; then
  echo "cupsd is not installed (Debian package cups-daemon)" >&2
  exit 77
fi
if ! command -v lpadmin >/dev/null; then
  echo "lpadmin is not installed (Debian package cups-client)" >&2
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "a private cupsd needs root here" >&2
  exit 77
fi

dir=$(cd "$dir" && pwd)
# cupsd runs its backends as root only when nothing in their path can be written by others.
chmod 755 "$dir"
mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state/certs,log,bin/backend,jobs,gates}
chmod 755 "$dir"/{etc,bin,bin/backend}
chmod 1777 "$dir/spool/tmp"
ln -sfn /usr/lib/cups/daemon "$dir/bin/daemon"
ln -sfn /usr/lib/cups/notifier "$dir/bin/notifier"
[ -d /usr/lib/cups/filter ] && ln -sfn /usr/lib/cups/filter "$dir/bin/filter"

# The keeping backend: the job as it arrived, and what came with it.
cat >"$dir/bin/backend/keep" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct keep "Unknown" "Keeps each job"'
  exit 0
fi
out=${DEVICE_URI#keep:}
name="$out/${PRINTER:-queue}-$1"
if [ -n "$6" ]; then cp "$6" "$name.part"; else cat >"$name.part"; fi
printf 'title=%s\ncopies=%s\noptions=%s\n' "$3" "$4" "$5" >"$name.txt"
mv "$name.part" "$name.pdf"
exit 0
EOF
chmod 700 "$dir/bin/backend/keep"

# The failing backend: every job fails at once, as a printer that cannot print.
cat >"$dir/bin/backend/fail" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct fail "Unknown" "Fails each job"'
  exit 0
fi
echo "ERROR: the printer cannot print" >&2
exit 1
EOF
chmod 700 "$dir/bin/backend/fail"

# The crashing backend: it takes the job and dies before the printer has it, as a backend that
# fails; the print system keeps the job and says why on the printer.
cat >"$dir/bin/backend/crash" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct crash "Unknown" "Takes each job and crashes"'
  exit 0
fi
if [ -n "$6" ]; then cat "$6" >/dev/null; else cat >/dev/null; fi
kill -SEGV $$
EOF
chmod 700 "$dir/bin/backend/crash"

# The gated backend: a slow printer that does with each job what the gate file says, once it
# is there.
cat >"$dir/bin/backend/gate" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct gate "Unknown" "Waits for its gate"'
  exit 0
fi
root=${DEVICE_URI#gate:}
gate="$root/gates/${PRINTER:-queue}"
n=0
while [ ! -s "$gate" ] && [ $n -lt 6000 ]; do
  sleep 0.1
  n=$((n + 1))
done
if [ "$(cat "$gate" 2>/dev/null)" = keep ]; then
  name="$root/jobs/${PRINTER:-queue}-$1"
  if [ -n "$6" ]; then cp "$6" "$name.part"; else cat >"$name.part"; fi
  printf 'title=%s\ncopies=%s\noptions=%s\n' "$3" "$4" "$5" >"$name.txt"
  mv "$name.part" "$name.pdf"
  exit 0
fi
echo "ERROR: the printer cannot print" >&2
exit 1
EOF
chmod 700 "$dir/bin/backend/gate"

# The slow backend: a printer that takes its time for each job (the seconds in its device URI
# slow:SECONDS:FOLDER), then keeps it.
cat >"$dir/bin/backend/slow" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct slow "Unknown" "Takes its time for each job"'
  exit 0
fi
rest=${DEVICE_URI#slow:}
seconds=${rest%%:*}
out=${rest#*:}
name="$out/${PRINTER:-queue}-$1"
if [ -n "$6" ]; then cp "$6" "$name.part"; else cat >"$name.part"; fi
sleep "$seconds"
printf 'title=%s\ncopies=%s\noptions=%s\n' "$3" "$4" "$5" >"$name.txt"
mv "$name.part" "$name.pdf"
exit 0
EOF
chmod 700 "$dir/bin/backend/slow"

cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ServerKeychain $dir/etc/ssl
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice No
SyncOnClose No
EOF
cat >"$dir/etc/cupsd.conf" <<EOF
Listen $dir/cups.sock
LogLevel info
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
DefaultShared No
JobKillDelay 5
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF

# One PPD per paper: the queue takes PDF as it is (no filter) with that paper as its default.
ppd() {
  local paper=$1
  cat <<EOF
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KEEP.PPD"
*Manufacturer: "Test"
*Product: "(Keep)"
*ModelName: "Keeping Printer"
*ShortNickName: "Keeping Printer"
*NickName: "Keeping Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: $paper
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: $paper
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: $paper
*ImageableArea Letter/US Letter: "0 0 612 792"
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Legal/US Legal: "0 0 612 1008"
*DefaultPaperDimension: $paper
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/US Legal: "612 1008"
EOF
}

if [ "$cmd" = add ]; then
  export CUPS_SERVER="$dir/cups.sock"
  add_queues "${3-}"
  exit 0
fi

stop_server
"$cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
pid=$!
echo "$pid" >"$dir/cupsd.pid"
if [ -n "$owner" ]; then
  # Ends the server with its owner, also when the owner crashed or was killed.
  (
    while alive "$owner" && alive "$pid"; do sleep 0.5; done
    kill -TERM "$pid" 2>/dev/null || true
  ) </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watch.pid"
fi

export CUPS_SERVER="$dir/cups.sock"
up=""
for _ in $(seq 1 100); do
  if ! alive "$pid"; then break; fi
  if [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1; then
    up=1
    break
  fi
  sleep 0.05
done
if [ -z "$up" ]; then
  echo "the private cupsd did not start:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  stop_server
  exit 1
fi

add_queues "$queues"
echo "$CUPS_SERVER"
