#pragma once
// The element of one streaming server (`s` under a scene's `streamingservers`): `g` (the server's
// GUID, braced upper-case registry form), `p` and `tls` (decimal). The server record has no mixer
// strip yet, so no `live` child is written and one that is found is not read.
//
// Threads: main (window) thread, like the scene that holds the servers.
#include "remote/STREAMSERVER.h"
#include "xml3/XML3.h"

class AE;

void StreamServerSaveXml(const STREAMSERVER& server, XML3::XMLElement& element);
// Reads `g`, `p` and `tls`; a missing value leaves the member as it is, an unreadable number too,
// an unreadable GUID reads as the null GUID. `scene` is
// the scene that holds the server (may be null); nothing of it is needed yet. `element` is not
// changed.
void StreamServerLoadXml(STREAMSERVER& server, AE* scene, const XML3::XMLElement& element);
