#pragma once
// The suite's own XML library: element trees, the lenient parser, the writer and document files.
#include "xml3/XML.h"
#include "xml3/XMLContent.h"
#include "xml3/XMLElement.h"
