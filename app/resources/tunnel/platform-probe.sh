_cvn_os=$(uname -s 2>/dev/null || printf unknown)
_cvn_arch=$(uname -m 2>/dev/null || printf unknown)
printf '\n{"v":1,"token":"%s","type":"platform","data":"%s|%s"}\n' @TOKEN@ "$_cvn_os" "$_cvn_arch"
