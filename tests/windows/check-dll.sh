#!/bin/sh
# usage: check-dll.sh OBJDUMP DLL
# The DLL imports only DLLs that every 64-bit Windows has and exports
# exactly VSTPluginMain and MAIN.
set -eu
objdump=$1
dll=$2
table=$("$objdump" -p "$dll")
status=0

imports=$(printf '%s\n' "$table" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
for name in $imports; do
  case $name in
    kernel32.dll | user32.dll | gdi32.dll | gdiplus.dll | comctl32.dll | shlwapi.dll | msvcrt.dll | advapi32.dll | \
      ole32.dll | api-ms-win-*.dll) ;;
    *)
      echo "imports a DLL that is not part of Windows: $name"
      status=1
      ;;
  esac
done
echo "imports: $(echo $imports)"

exports=$(printf '%s\n' "$table" | awk '/\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && /^[[:space:]]*$/ { inside = 0 }
  inside { print $NF }' | sort | tr '\n' ' ')
echo "exports: $exports"
if [ "$exports" != "MAIN VSTPluginMain " ]; then
  echo "the exports must be exactly MAIN and VSTPluginMain"
  status=1
fi
exit $status
