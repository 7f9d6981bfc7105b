// The whole DER object model: values, containers, tagged values, readers and writer.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CLimitedInputStream.h>
#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERBoolean.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERString.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvDERTime.h>
