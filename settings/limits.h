// The sizes the settings file is read with.
#ifndef KIVO_LIMITS_H
#define KIVO_LIMITS_H

enum {
    VALUE_SIZE = 1024,               // read buffer of every profile value
    SECTION_NAMES_SIZE = 65535,      // first read of the section-name list
    SECTION_NAMES_LIMIT = 64 << 20,  // the list is read whole up to this size
};

#endif
