#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      libudev-dev libjpeg-dev qt6-base-dev libx11-dev libjpeg-turbo-progs imagemagick
      dosfstools mtools fdisk util-linux hdparm procps
      # The locales the tests run the programs under (a decimal comma).
      locales
      # The font sets the form tests run under (tests/support/font_sets.h).
      fonts-dejavu-core fonts-noto-mono fonts-liberation2 fonts-urw-base35)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Locales with a decimal comma, so the tests that run under them never skip.
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
have_locales=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
for l in de_DE ru_RU; do
  grep -qx "$(echo "$l.utf8" | tr 'A-Z' 'a-z')" <<<"$have_locales" && continue
  if grep -q "^# *$l.UTF-8 UTF-8" /etc/locale.gen; then
    $SUDO sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
  elif ! grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen; then
    echo "$l.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  regenerate=1
done
if [ -n "${regenerate:-}" ]; then
  $SUDO locale-gen >/dev/null
fi
