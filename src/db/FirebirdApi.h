#pragma once

// Private to the data layer: the Firebird handles and the status that turns
// every failed call into a DbError.

#include "db/DbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::db::fb {

Firebird::IMaster* master();

/// A status wrapper that throws on failure, with its status object disposed.
class ThrowingStatus : public Firebird::ThrowStatusWrapper {
public:
    ThrowingStatus() : Firebird::ThrowStatusWrapper(master()->getStatus()) {}
    ~ThrowingStatus() { dispose(); }
    ThrowingStatus(const ThrowingStatus&) = delete;
    ThrowingStatus& operator=(const ThrowingStatus&) = delete;
};

[[noreturn]] void rethrowAsDbError(const Firebird::FbException& failure);

/// Runs a block of Firebird calls and turns a client-library failure into a DbError.
template <class Block>
auto translated(Block block) -> decltype(block())
{
    try {
        return block();
    } catch (const Firebird::FbException& failure) {
        rethrowAsDbError(failure);
    }
}

inline constexpr unsigned sqlDialect = SQL_DIALECT_V6;
/// Room for any number the server turns into text (a 128-bit integer has 40 digits).
inline constexpr unsigned numberAsTextBytes = 64;

/// Read-committed transactions. One that only reads is read-only, so that its
/// commit costs the server no write.
inline constexpr unsigned char readOnlyTransaction[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                        isc_tpb_rec_version, isc_tpb_wait};
/// One that changes waits for a lock another holds, at most lockTimeoutSeconds
/// where that is above 0.
std::vector<unsigned char> readWriteTransaction(int lockTimeoutSeconds);

/// Column index of a message laid out by text, a nullable VARCHAR, as text;
/// nothing for NULL.
inline std::optional<std::string> varyingText(Firebird::IMessageMetadata* text, const unsigned char* buffer,
                                              unsigned index, Firebird::ThrowStatusWrapper& status)
{
    if (*reinterpret_cast<const short*>(buffer + text->getNullOffset(&status, index))) return std::nullopt;
    const unsigned char* varying = buffer + text->getOffset(&status, index);
    unsigned short length = 0;
    std::memcpy(&length, varying, sizeof length);
    return std::string(reinterpret_cast<const char*>(varying + sizeof length), length);
}

/// Column index of a message laid out by metadata, a nullable BIGINT; nothing for NULL.
inline std::optional<std::int64_t> bigint(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                                          unsigned index, Firebird::ThrowStatusWrapper& status)
{
    if (*reinterpret_cast<const short*>(buffer + metadata->getNullOffset(&status, index))) return std::nullopt;
    std::int64_t value = 0;
    std::memcpy(&value, buffer + metadata->getOffset(&status, index), sizeof value);
    return value;
}

/// Column index of a message laid out by metadata, a nullable DOUBLE PRECISION; nothing for NULL.
inline std::optional<double> doublePrecision(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                                             unsigned index, Firebird::ThrowStatusWrapper& status)
{
    if (*reinterpret_cast<const short*>(buffer + metadata->getNullOffset(&status, index))) return std::nullopt;
    double value = 0;
    std::memcpy(&value, buffer + metadata->getOffset(&status, index), sizeof value);
    return value;
}

/// Objects the client library frees with dispose().
struct Disposer {
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->dispose();
    }
};
template <class T>
using DisposablePtr = std::unique_ptr<T, Disposer>;

/// Reference-counted objects whose one reference is given up by release().
struct Releaser {
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->release();
    }
};

/// A reference-counted interface and its one reference, given up by an ending
/// call (detach, commit, free, close ...). Close is a function object that
/// makes that call and says whether its success releases the interface; where
/// it does not (an interface with no ending call), or where it fails, the
/// handle releases the reference itself.
template <class T, class Close>
class Handle {
public:
    Handle() = default;
    explicit Handle(T* object) noexcept : object_(object) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    /// Makes a call that ends the interface on success (commit, detach ...),
    /// throwing on failure; on success the handle forgets the interface.
    template <class Call = Close>
    void finish()
    {
        ThrowingStatus status;
        translated([&] { Call{}(object_, &status); });
        if constexpr (!Call::releasesOnSuccess) object_->release();
        object_ = nullptr;
    }

    /// Closes without throwing; a failure to close still drops the reference.
    void reset() noexcept
    {
        if (!object_) return;
        Firebird::CheckStatusWrapper status(master()->getStatus());
        Close{}(object_, &status);
        if (!Close::releasesOnSuccess || (status.getState() & Firebird::IStatus::STATE_ERRORS)) object_->release();
        status.dispose();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

// The ending calls that release the interface on success. On Firebird 3.0's
// interface those are commit, rollback, detach, free, close and
// dropDatabase; from 4.0 on the calls of those names need not release (a
// client library may leave the reference to the caller), and the releasing
// ones are kept in their place as deprecatedCommit and so on: those are
// called, so that every client library from 3.0 on releases exactly once.
#if FB_API_VER >= 40
#define QUELVARN_ENDING_CALL(name, releasing) releasing
#else
#define QUELVARN_ENDING_CALL(name, releasing) name
#endif

/// An ending call of the interface: it releases the interface on success.
struct EndingCall {
    static constexpr bool releasesOnSuccess = true;
};
struct Detach : EndingCall {
    template <class S>
    void operator()(Firebird::IAttachment* a, S* s) const
    {
        a->QUELVARN_ENDING_CALL(detach, deprecatedDetach)(s);
    }
};
struct DropDatabase : EndingCall {
    template <class S>
    void operator()(Firebird::IAttachment* a, S* s) const
    {
        a->QUELVARN_ENDING_CALL(dropDatabase, deprecatedDropDatabase)(s);
    }
};
struct Rollback : EndingCall {
    template <class S>
    void operator()(Firebird::ITransaction* t, S* s) const
    {
        t->QUELVARN_ENDING_CALL(rollback, deprecatedRollback)(s);
    }
};
struct Commit : EndingCall {
    template <class S>
    void operator()(Firebird::ITransaction* t, S* s) const
    {
        t->QUELVARN_ENDING_CALL(commit, deprecatedCommit)(s);
    }
};
struct FreeStatement : EndingCall {
    template <class S>
    void operator()(Firebird::IStatement* st, S* s) const
    {
        st->QUELVARN_ENDING_CALL(free, deprecatedFree)(s);
    }
};
struct CloseCursor : EndingCall {
    template <class S>
    void operator()(Firebird::IResultSet* r, S* s) const
    {
        r->QUELVARN_ENDING_CALL(close, deprecatedClose)(s);
    }
};
struct CloseBlob : EndingCall {
    template <class S>
    void operator()(Firebird::IBlob* b, S* s) const
    {
        b->QUELVARN_ENDING_CALL(close, deprecatedClose)(s);
    }
};
#undef QUELVARN_ENDING_CALL
/// For an interface with no ending call: the reference is only released.
struct ReleaseOnly {
    static constexpr bool releasesOnSuccess = false;
    template <class T, class S>
    void operator()(T*, S*) const
    {
    }
};

using Attachment = Handle<Firebird::IAttachment, Detach>;
/// Rolls back unless finished with Commit.
using Transaction = Handle<Firebird::ITransaction, Rollback>;
using Statement = Handle<Firebird::IStatement, FreeStatement>;
using ResultSet = Handle<Firebird::IResultSet, CloseCursor>;
using Blob = Handle<Firebird::IBlob, CloseBlob>;
using Provider = Handle<Firebird::IProvider, ReleaseOnly>;
using Metadata = Handle<Firebird::IMessageMetadata, ReleaseOnly>;
using MetadataBuilder = Handle<Firebird::IMetadataBuilder, ReleaseOnly>;

}  // namespace qv::db::fb
