#!/bin/sh
# Makes the demo publisher in folder $1, unless it is already there: a CA (ca.crt), a code-signing
# certificate it issued (pub.crt, pub.key) and its key pin (pub.pin: SHA-256 of the DER SubjectPublicKeyInfo).
set -eu
lib=$(cd "$(dirname "$0")/../scripts" && pwd)/codesign-certs.sh
mkdir -p "$1"
cd "$1"
[ -s pub.pin ] && [ -s pub.crt ] && [ -s pub.key ] && [ -s ca.crt ] && exit 0
. "$lib"

new_key ca.key
new_ca ca.key "/O=Dravik-Dazeze Demo/CN=Dravik-Dazeze Demo CA" ca.crt
new_key pub.key
new_codesign pub.key "/O=Dravik-Dazeze Demo/CN=Dravik-Dazeze Demo Publisher" 4097 3650 pub.crt
# Written last: its presence says the set is complete.
key_pin pub.crt > pub.pin.part
mv pub.pin.part pub.pin
