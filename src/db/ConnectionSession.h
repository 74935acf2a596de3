#pragma once

// Private to the data layer: what an open connection holds.

#include "db/Connection.h"
#include "db/FirebirdApi.h"

namespace qv::db {

struct Connection::Session {
    fb::Provider provider;
    fb::Attachment attachment;
};

}  // namespace qv::db
