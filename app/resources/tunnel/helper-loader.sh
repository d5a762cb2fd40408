umask 077
o=$(stty -g)||exit 71
f=$(mktemp "${TMPDIR:-/tmp}/.cvn-@TOKEN_WORD@.XXXXXX")||exit 72
r(){ stty "$o" >/dev/null 2>&1;rm -f "$f";}
trap r EXIT HUP INT TERM
stty raw -echo||exit 73
printf '\n%s\n' @LOADER_READY@
if base64 -d </dev/null >/dev/null 2>&1;then d=-d;else d=-D;fi
head -c @SIZE@|base64 $d@UNPACK@ >"$f"||exit 74
h=$(sha256sum <"$f" 2>/dev/null||shasum -a 256 <"$f" 2>/dev/null)||exit 76
[ "${h%% *}" = @DIGEST@ ]||exit 76
chmod 700 "$f"||exit 75
"$f" @HOST@ @PORT@ @TOKEN@
c=$?
r
trap - EXIT HUP INT TERM
printf '\n{"v":1,"token":"%s","type":"shell_ready","data":"%s"}\n' @TOKEN@ "$c"
exit $c
