#pragma once

#include <string>

#include "fleet/connection_failure.h"

struct x509_st;

// What the TLS layer made of a broker's certificate, in words a network admin can act on: the
// names it holds against the one the host connected to, its dates, or OpenSSL's own words for
// anything else ("self-signed certificate in certificate chain" for an authority --mqtt-cafile
// does not hold). verdict is OpenSSL's verification result (SSL_get_verify_result); leaf is the
// broker's own certificate, null when the handshake did not get that far; host is the name or
// address the host connected to. nameRefused: the client library's own host name check refused
// the certificate, which OpenSSL reports only as an unspecified error.
ConnectionFailure CertificateFailure(long verdict, const x509_st* leaf, const std::string& host,
                                     bool nameRefused);

// The names a certificate is for, as a reader compares them with the broker's address: its
// subjectAltName entries ("DNS:broker.plant.example, IP:10.0.0.5"), or its subject's common
// name where it has none ("CN=broker.plant.example"); a long list is cut short.
std::string CertificateNames(const x509_st* certificate);
