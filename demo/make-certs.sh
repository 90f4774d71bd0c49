#!/bin/sh
# Makes the demo publisher in folder $1, unless it is already there: a CA (ca.crt), a code-signing
# certificate it issued (pub.crt, pub.key) and its key pin (pub.pin: SHA-256 of the DER SubjectPublicKeyInfo).
set -eu
mkdir -p "$1"
cd "$1"
[ -s pub.pin ] && [ -s pub.crt ] && [ -s pub.key ] && [ -s ca.crt ] && exit 0

cat > codesign.ext <<'END'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
END

openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key
openssl req -x509 -new -key ca.key -subj "/O=Dravik-Dazeze Demo/CN=Dravik-Dazeze Demo CA" -days 3650 \
    -addext "basicConstraints = critical, CA:TRUE" -addext "keyUsage = critical, keyCertSign, cRLSign" -out ca.crt
openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out pub.key
openssl req -new -key pub.key -subj "/O=Dravik-Dazeze Demo/CN=Dravik-Dazeze Demo Publisher" -out pub.csr
openssl x509 -req -in pub.csr -CA ca.crt -CAkey ca.key -set_serial 4097 -days 3650 \
    -extfile codesign.ext -out pub.crt 2>/dev/null
rm -f pub.csr
# Written last: its presence says the set is complete.
openssl x509 -in pub.crt -pubkey -noout | openssl pkey -pubin -outform DER | sha256sum | cut -d' ' -f1 > pub.pin.part
mv pub.pin.part pub.pin
