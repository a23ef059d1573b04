// xml_init.cpp -- the one-time set-up of libxml2 (see xml_init.h).
#include "loader/xml_init.h"

#include <libxml/parser.h>

void ld_initXmlLibrary() { xmlInitParser(); }
