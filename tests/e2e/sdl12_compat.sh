# Test setup: makes SDL 1.2 as the compatibility layer over SDL 2 available to the end-to-end
# tests that run the program on it (see sdl12_compat_dir in lib.sh).
source "$(dirname "$0")/lib.sh"
echo "SDL 1.2 compatibility layer in $(sdl12_compat_dir)"
