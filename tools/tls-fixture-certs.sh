#!/usr/bin/env bash
# Makes the throwaway certificates of the TLS test server.
#
#   tls-fixture-certs.sh DIR
#
# Writes into DIR (made if missing, its earlier files replaced):
#   ca.pem, ca.der      the test CA (trusted only where a test imports it)
#   good.pem            leaf for localhost / 127.0.0.1 / ::1, then the CA:
#                       the server sends both
#   expired.pem         leaf of the test CA whose validity ended in 2021
#   wrongname.pem       leaf of the test CA for wrong-name.invalid only
#   selfsigned.pem      a self-signed certificate for 127.0.0.4
#   leafonly.pem        leaf of a second CA that is never written out: the
#                       server sends the leaf alone, so no chain can be built
#   leaf.key            the one key of every leaf (the server's)
#   selfsigned.sha1     the self-signed certificate's SHA-1 thumbprint (hex)
# Every leaf names its own loopback address (127.0.0.1 to 127.0.0.5) among
# its alternative names, except the wrong-name one. The CA keys are deleted
# when done: nothing can sign with them afterwards.
set -eu

[ $# -eq 1 ] || { echo "usage: tls-fixture-certs.sh DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
cd "$dir"
work=$(mktemp -d ./work.XXXXXX)
trap 'rm -rf "$work"' EXIT

ssl() { openssl "$@" 2>>"$work/openssl.log" || { cat "$work/openssl.log" >&2; exit 1; }; }

# One RSA key for every leaf and one per CA: key generation is the slow part.
ssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out leaf.key
ssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/ca.key"
ssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/other.key"

ssl req -x509 -new -key "$work/ca.key" -subj "/O=Wrenfold Test/CN=Wrenfold Test CA" \
  -days 3650 -sha256 -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" -out ca.pem
ssl req -x509 -new -key "$work/other.key" -subj "/O=Wrenfold Test/CN=Unknown Test CA" \
  -days 3650 -sha256 -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$work/other.pem"
ssl x509 -in ca.pem -outform DER -out ca.der

# A minimal `openssl ca` set-up: only it can set a validity in the past.
ca_config() {
  local name=$1 cert=$2 key=$3
  mkdir -p "$work/$name"
  : >"$work/$name/index.txt"
  cat >"$work/$name/ca.cnf" <<EOF
[ca]
default_ca = this
[this]
database = $work/$name/index.txt
new_certs_dir = $work/$name
certificate = $cert
private_key = $key
rand_serial = yes
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
EOF
}
ca_config test "$PWD/ca.pem" "$work/ca.key"
ca_config other "$work/other.pem" "$work/other.key"

# leaf NAME CA-NAME CN SAN START END
leaf() {
  local name=$1 ca=$2 cn=$3 san=$4 start=$5 end=$6
  ssl req -new -key leaf.key -subj "/O=Wrenfold Test/CN=$cn" -out "$work/$name.csr"
  cat >"$work/$name.ext" <<EOF
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$san
EOF
  ssl ca -batch -notext -config "$work/$ca/ca.cnf" -extfile "$work/$name.ext" \
    -startdate "$start" -enddate "$end" -in "$work/$name.csr" -out "$work/$name.crt"
}

now=$(date -u +%Y%m%d%H%M%SZ -d '-1 day')
later=$(date -u +%Y%m%d%H%M%SZ -d '+825 days')
leaf good test localhost "DNS:localhost,IP:127.0.0.1,IP:::1" "$now" "$later"
leaf expired test 127.0.0.2 "DNS:localhost,IP:127.0.0.2" 20200101000000Z 20210101000000Z
leaf wrongname test wrong-name.invalid "DNS:wrong-name.invalid" "$now" "$later"
leaf leafonly other 127.0.0.5 "DNS:localhost,IP:127.0.0.5" "$now" "$later"
ssl req -x509 -new -key leaf.key -subj "/O=Wrenfold Test/CN=127.0.0.4" -days 825 -sha256 \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.4" -addext "extendedKeyUsage=serverAuth" \
  -out "$work/selfsigned.crt"

cat "$work/good.crt" ca.pem >good.pem
cat "$work/expired.crt" ca.pem >expired.pem
cat "$work/wrongname.crt" ca.pem >wrongname.pem
cp "$work/leafonly.crt" leafonly.pem
cp "$work/selfsigned.crt" selfsigned.pem
ssl x509 -in selfsigned.pem -noout -fingerprint -sha1 |
  sed 's/.*=//; s/://g' >selfsigned.sha1
chmod 0644 ./*.pem ca.der selfsigned.sha1
chmod 0600 leaf.key
