#pragma once

// Private to the data layer: what an open connection holds.

#include "db/Connection.h"
#include "db/FirebirdApi.h"

namespace qv::db {

struct Connection::Session {
    // Declared in this order so that the attachment goes before the provider that made it.
    fb::Provider provider;
    fb::Attachment attachment;
};

}  // namespace qv::db
