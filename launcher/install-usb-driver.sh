#!/bin/sh
# USB driver installation of the Quellon instrument on Linux.
#
# Quellon talks to the instrument's USB interface chip (FTDI, vendor 0403) through the libftdi1
# library, which needs read and write access to the USB device. This script installs the udev
# rule that gives that access to the users at the local seat and to the group plugdev, makes
# sure the libftdi1 runtime library is there, and tells udev about the new rule. It needs root
# rights; started as another user it asks for them through pkexec when that is available.
#
# QUELLON_UDEV_RULES_DIR puts the rule into another folder and leaves the system alone (no
# package installation, no udev reload): for a test. pkexec and sudo drop it.
set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

system=yes
if [ -n "${QUELLON_UDEV_RULES_DIR:-}" ]; then system=no; fi
rules_dir=${QUELLON_UDEV_RULES_DIR:-/etc/udev/rules.d}
rule="$rules_dir/60-quellon-instrument.rules"
self=$(readlink -f "$0")

echo "Quellon USB driver installation"
echo "This installs the udev rule $rule, which lets the users at this"
echo "computer and the group plugdev use the instrument's USB interface (FTDI, vendor 0403)."

if [ "$(id -u)" -ne 0 ] && ! { [ -d "$rules_dir" ] && [ -w "$rules_dir" ]; }; then
  if command -v pkexec >/dev/null 2>&1; then
    echo "Root rights are needed: asking for them."
    exec pkexec "$self"
  fi
  echo "Root rights are needed: run it as root, for example: sudo $self" >&2
  exit 1
fi

if ! ldconfig -p 2>/dev/null | grep -q 'libftdi1\.so\.2 '; then
  echo "The libftdi1 runtime library (Debian package libftdi1-2) is missing."
  if [ "$system" = yes ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing the package libftdi1-2."
    apt-get install -y libftdi1-2
  else
    echo "Install the package libftdi1-2 (as root: apt-get install libftdi1-2)." >&2
  fi
fi

mkdir -p "$rules_dir"
tmp="$rule.tmp.$$"
trap 'rm -f "$tmp"' EXIT
cat > "$tmp" <<'RULE'
# Written by the Quellon USB driver installation: access to the instrument's USB interface chip
# (FTDI FT232R, FT2232, FT4232, FT232H, FT-X) for the users at the local seat and the group plugdev.
SUBSYSTEM=="usb", ATTR{idVendor}=="0403", ATTR{idProduct}=="6001|6010|6011|6014|6015", MODE="0660", GROUP="plugdev", TAG+="uaccess"
RULE
chmod 0644 "$tmp"
mv -f "$tmp" "$rule"
trap - EXIT
echo "Installed $rule."

if [ "$system" = yes ] && [ "$(id -u)" -eq 0 ] && command -v udevadm >/dev/null 2>&1; then
  udevadm control --reload-rules || true
  udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403 || true
  echo "udev has read the new rule."
fi

echo "Done. Plug in the Quellon USB cable and turn the Quellon on, then start Quellon again."
