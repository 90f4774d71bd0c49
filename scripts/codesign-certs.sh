# Sourced by the scripts that make code-signing certificates (the tests' and the demo's), in the
# current folder:
#   new_key FILE                          an RSA key
#   new_ca KEY SUBJECT OUT                a self-signed CA certificate
#   new_codesign KEY SUBJECT SERIAL DAYS OUT   a code-signing certificate issued by ca.crt/ca.key
#   key_pin CERT                          the publisher pin: SHA-256 of the DER SubjectPublicKeyInfo

cat > codesign.ext <<'END'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
END

new_key() { openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"; }

new_ca() {
    openssl req -x509 -new -key "$1" -subj "$2" -days 3650 \
        -addext "basicConstraints = critical, CA:TRUE" -addext "keyUsage = critical, keyCertSign, cRLSign" -out "$3"
}

new_codesign() {
    openssl req -new -key "$1" -subj "$2" -out "$5.csr"
    openssl x509 -req -in "$5.csr" -CA ca.crt -CAkey ca.key -set_serial "$3" -days "$4" \
        -extfile codesign.ext -out "$5" 2>/dev/null
    rm -f "$5.csr"
}

key_pin() { openssl x509 -in "$1" -pubkey -noout | openssl pkey -pubin -outform DER | sha256sum | cut -d' ' -f1; }
