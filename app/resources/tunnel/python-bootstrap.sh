if command -v python3 >/dev/null 2>&1;then exec python3 -c @PROGRAM@ @HOST@ @PORT@ @TOKEN@;else printf '\n%s%s\n' @MARKER@ @TOKEN@;fi
