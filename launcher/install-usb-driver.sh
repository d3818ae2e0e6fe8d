#!/bin/sh
# USB driver installation of the Quellon instrument on Linux.
#
# Quellon talks to the instrument's USB interface chip (FTDI, vendor 0403) through the libftdi1
# library, which needs read and write access to the USB device. This script installs the udev
# rule that gives that access to the users at the local seat and to the group plugdev, makes
# sure the libftdi1 runtime library is there, and tells udev about the new rule. It needs root
# rights; started as another user it asks for them through pkexec when that is available.
#
# Every step that fails ends the script with a status other than 0 and its reason on stderr
# (the launcher shows it); 0 means the rule and the library are in place.
#
# QUELLON_UDEV_RULES_DIR puts the rule into another folder and leaves the system alone (no
# package installation, no udev reload): for a test. With it, QUELLON_INSTALLER_TOOLS names the
# only folder commands are taken from (stand-ins of id, ldconfig, apt-get, udevadm, pkexec), and
# then every step runs against those. pkexec and sudo drop both.
set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
system=yes
if [ -n "${QUELLON_UDEV_RULES_DIR:-}" ]; then
  system=no
  if [ -n "${QUELLON_INSTALLER_TOOLS:-}" ]; then
    PATH=$QUELLON_INSTALLER_TOOLS
    system=yes
  fi
fi
export PATH
rules_dir=${QUELLON_UDEV_RULES_DIR:-/etc/udev/rules.d}
rule="$rules_dir/60-quellon-instrument.rules"
self=$(readlink -f "$0")

# fail STATUS REASON...: the reason on stderr, and the end.
fail() {
  status=$1
  shift
  echo "$*" >&2
  exit "$status"
}

library_there() {
  ldconfig -p 2>/dev/null | grep -q 'libftdi1\.so\.2 '
}

echo "Quellon USB driver installation"
echo "This installs the udev rule $rule, which lets the users at this"
echo "computer and the group plugdev use the instrument's USB interface (FTDI, vendor 0403)."

if [ "$(id -u)" -ne 0 ] && ! { [ -d "$rules_dir" ] && [ -w "$rules_dir" ]; }; then
  command -v pkexec >/dev/null 2>&1 ||
    fail 1 "Root rights are needed, and pkexec (Debian package pkexec) is not installed to ask for" \
      "them: nothing was installed. Run it as root, for example: sudo $self"
  echo "Root rights are needed: asking for them."
  status=0
  pkexec "$self" || status=$?
  case $status in
    0) exit 0 ;;
    126) fail 126 "The authentication was cancelled: nothing was installed." ;;
    127) fail 127 "Root rights could not be obtained through pkexec (no polkit authentication agent" \
      "is running, or the authentication failed): nothing was installed." ;;
    *) exit "$status" ;;  # the installation running as root has given its reason
  esac
fi

if ! library_there; then
  echo "The libftdi1 runtime library (Debian package libftdi1-2) is missing."
  if [ "$system" != yes ] || [ "$(id -u)" -ne 0 ]; then
    fail 1 "The libftdi1 runtime library (Debian package libftdi1-2) is missing; install it as root:" \
      "apt-get install libftdi1-2"
  fi
  command -v apt-get >/dev/null 2>&1 ||
    fail 1 "The libftdi1 runtime library (Debian package libftdi1-2) is missing, and apt-get is not" \
      "there to install it."
  echo "Updating the package lists."
  DEBIAN_FRONTEND=noninteractive apt-get update </dev/null ||
    fail 1 "apt-get update failed: the package lists could not be updated, so libftdi1-2 was not installed."
  echo "Installing the package libftdi1-2."
  DEBIAN_FRONTEND=noninteractive apt-get install -y libftdi1-2 </dev/null ||
    fail 1 "apt-get could not install the package libftdi1-2."
  library_there ||
    fail 1 "The package libftdi1-2 was installed, but the library libftdi1.so.2 is still not found."
fi

mkdir -p "$rules_dir" || fail 1 "The folder $rules_dir could not be made."
tmp="$rule.tmp.$$"
trap 'rm -f "$tmp"' EXIT
cat > "$tmp" <<'RULE' || fail 1 "The udev rule could not be written to $rules_dir."
# Written by the Quellon USB driver installation: access to the instrument's USB interface chip
# (FTDI FT232R, FT2232, FT4232, FT232H, FT-X) for the users at the local seat and the group plugdev.
SUBSYSTEM=="usb", ATTR{idVendor}=="0403", ATTR{idProduct}=="6001|6010|6011|6014|6015", MODE="0660", GROUP="plugdev", TAG+="uaccess"
RULE
if ! { chmod 0644 "$tmp" && mv -f "$tmp" "$rule"; }; then
  fail 1 "The udev rule could not be put in place as $rule."
fi
trap - EXIT
echo "Installed $rule."

if [ "$system" = yes ]; then
  command -v udevadm >/dev/null 2>&1 ||
    fail 1 "udevadm (Debian package udev) is not there to load the new rule: the rule is installed," \
      "but udev must run for the instrument to be usable."
  udevadm control --reload-rules || fail 1 "udev could not reload its rules (udevadm control --reload-rules failed)."
  udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403 ||
    fail 1 "udev could not apply the new rule to the plugged-in devices (udevadm trigger failed)."
  echo "udev has read the new rule."
fi

echo "Done. Plug in the Quellon USB cable and turn the Quellon on, then start Quellon again."
