#!/usr/bin/env bash
# A print server of the tests' own, in a temporary folder: its configuration,
# spool, logs and one queue "q" whose device is the file DIR/printed.
#
#   private_cupsd.sh config DIR   writes DIR/cupsd.conf and DIR/cups-files.conf;
#                                 exit status 77 when there is no cupsd to run
#   private_cupsd.sh queue DIR    (cupsd running) adds the queue, accepting and
#                                 enabled; the server gets no default
#
# The caller starts `cupsd -f -c DIR/cupsd.conf -s DIR/cups-files.conf` itself
# between the two steps, so that it holds the server's PID and stops it by
# that PID. Clients reach the server with CUPS_SERVER=DIR/cups.sock.
set -euo pipefail
step=$1
dir=$2

skip() {
    echo "private cupsd: $*" >&2
    exit 77
}

case $step in
config)
    command -v cupsd >/dev/null || skip "cupsd is not installed"
    command -v lpadmin >/dev/null || skip "lpadmin is not installed"
    [ "$(id -u)" -eq 0 ] || skip "cupsd runs its filters as user lp and needs to start as root"
    id lp >/dev/null 2>&1 || skip "there is no user lp"
    [ -x /usr/lib/cups/filter/gziptoany ] || skip "the pass-through filter gziptoany is missing"
    # Filters run as lp and must reach the spool below this folder.
    chmod 755 "$dir"
    mkdir -p "$dir/root" "$dir/spool/tmp" "$dir/state" "$dir/cache" "$dir/log"
    chgrp lp "$dir/spool" "$dir/spool/tmp"
    chmod 710 "$dir/spool"
    chmod 1770 "$dir/spool/tmp"
    cat >"$dir/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir/root
RequestRoot $dir/spool
TempDir $dir/spool/tmp
StateDir $dir/state
CacheDir $dir/cache
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User lp
Group lp
CONF
    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    # A queue that writes what it is sent: a raw queue would write nothing.
    cat >"$dir/passthru.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Test"
*Product: "(Pass-through)"
*ModelName: "Pass-through"
*ShortNickName: "Pass-through"
*NickName: "Pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "text/plain 0 gziptoany"
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD
    cupsd -t -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/config_check" 2>&1 ||
        skip "cupsd does not take the configuration: $(cat "$dir/log/config_check")"
    ;;
queue)
    export CUPS_SERVER=$dir/cups.sock
    # cupsd is ready within milliseconds; a busy machine may take longer.
    for _ in $(seq 1 200); do
        lpstat -r >/dev/null 2>&1 && break
        sleep 0.1
    done
    lpstat -r >/dev/null 2>&1 || skip "cupsd did not come up: $(tail -n 5 "$dir/log/error_log" 2>/dev/null)"
    : >"$dir/printed"
    # lpadmin warns that PPDs are deprecated; that is expected here.
    lpadmin -p q -E -v "file://$dir/printed" -P "$dir/passthru.ppd" 2>/dev/null
    ;;
*)
    echo "usage: $0 config|queue DIR" >&2
    exit 2
    ;;
esac
