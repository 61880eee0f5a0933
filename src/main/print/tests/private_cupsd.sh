#!/bin/sh
# Starts a private cupsd for the print tests: configuration, spool and logs
# under DIR, listening on 127.0.0.1 at a free port, with one raw queue
# "kuyruk" and one colour duplex queue "renkli" from colour_duplex.ppd, whose
# backend saves each job's file, title and options under
# DIR/out. Prints "PORT PID". The test stops it by that pid.
# cupsd runs jobs as the user lp, so it must start as root.
set -eu
T=$1
mkdir -p "$T/etc" "$T/bin/backend" "$T/bin/filter" "$T/spool/tmp" "$T/cache" "$T/state" "$T/log" "$T/out"
ln -sf /usr/lib/cups/daemon "$T/bin/daemon"
ln -sf /usr/lib/cups/notifier "$T/bin/notifier"
cat > "$T/bin/backend/capture" <<EOS
#!/bin/sh
if [ \$# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
out=$T/out/job-\$1
printf '%s\n' "\$3" > \$out.title
printf '%s\n' "\$5" > \$out.options
if [ -n "\${6:-}" ]; then cat "\$6" > \$out.part; else cat > \$out.part; fi
mv \$out.part \$out.pdf
EOS
# A raw queue passes the document through this one filter.
printf '#!/bin/sh\nif [ -n "${6:-}" ]; then exec cat "$6"; else exec cat; fi\n' > "$T/bin/filter/gziptoany"
chmod 755 "$T/bin/backend/capture" "$T/bin/filter/gziptoany"
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$T/etc/cups-files.conf" <<EOS
ServerRoot $T/etc
ServerBin $T/bin
DataDir /usr/share/cups
RequestRoot $T/spool
CacheDir $T/cache
StateDir $T/state
TempDir $T/spool/tmp
ErrorLog $T/log/error_log
AccessLog $T/log/access_log
PageLog $T/log/page_log
User lp
Group lp
FileDevice No
EOS
cat > "$T/etc/cupsd.conf" <<EOS
Listen 127.0.0.1:$PORT
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOS
cp /usr/share/cups/mime/mime.types "$T/etc/"
chown -R lp:lp "$T/out" "$T/spool" "$T/cache" "$T/state" "$T/log"
chmod 755 "$T" "$T/out"
cupsd -f -c "$T/etc/cupsd.conf" -s "$T/etc/cups-files.conf" </dev/null >/dev/null 2>&1 &
PID=$!
i=0
until lpstat -h "127.0.0.1:$PORT" -r >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then kill $PID; exit 1; fi
  sleep 0.1
done
# On a loaded machine the first requests can fail: each is tried again, and
# the server is stopped when one never succeeds.
admin() {
  i=0
  until lpadmin -h "127.0.0.1:$PORT" "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 20 ]; then kill $PID; exit 1; fi
    sleep 0.5
  done
}
admin -p kuyruk -E -v capture:/kuyruk -m raw
admin -p renkli -E -v capture:/renkli -P "$(dirname "$0")/colour_duplex.ppd"
admin -d kuyruk
echo "$PORT $PID"
