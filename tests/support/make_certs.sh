#!/bin/sh
# Makes the TLS material for the loopback test servers in folder $1.
set -eu
dir=$1
cd "$dir"
ext="subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth"
for who in ca rogue-ca; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=QKVT test $who" \
    -keyout "$who.key" -out "$who.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
done
issue() {  # $1 = name of the certificate, $2 = signing CA
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf '%s\n' "$ext" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
issue server ca
issue rogue rogue-ca
