#include "db/Connection.h"

#include "db/ConnectionSession.h"
#include "db/DbError.h"

namespace qv::db {
namespace {

std::string_view nameOf(std::string_view line)
{
    return line.substr(0, line.find('='));
}

}  // namespace

void ConnectionParams::set(std::string_view name, std::string_view value)
{
    std::string line = std::string(name) + "=" + std::string(value);
    for (auto& existing : lines_) {
        if (nameOf(existing) == name) {
            existing = std::move(line);
            return;
        }
    }
    lines_.push_back(std::move(line));
}

std::string ConnectionParams::value(std::string_view name) const
{
    for (const auto& line : lines_)
        if (nameOf(line) == name && line.size() > name.size()) return line.substr(name.size() + 1);
    return {};
}

std::string attachAddress(std::string_view server, std::string_view databasePath)
{
    if (server.empty()) return std::string(databasePath);
    return std::string(server) + ":" + std::string(databasePath);
}

Connection::Connection() = default;

Connection::~Connection() = default;

bool Connection::connected() const
{
    return session_ && session_->attachment;
}

Connection::Session& Connection::session()
{
    if (!connected()) throw DbError(std::string(connectionTags) + "connection is not open");
    return *session_;
}

void Connection::setConnected(bool connected)
{
    if (!connected) {
        session_.reset();
        return;
    }
    if (!this->connected()) open();
}

void Connection::open()
{
    const BusyScope busy(*this);
    const std::string address = attachAddress(Params.value("Server"), Params.value("Database"));
    const std::string user = Params.value("User_Name");
    const std::string password = Params.value("Password");

    auto session = std::make_unique<Session>();
    fb::translated([&] {
        fb::ThrowingStatus status;
        session->provider = fb::Provider(fb::master()->getDispatcher());
        fb::DisposablePtr<Firebird::IXpbBuilder> dpb(
            fb::master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_user_name, user.c_str());
        // Without a password of our own the client library's conventions apply
        // (ISC_PASSWORD; the embedded engine asks for none).
        if (!password.empty()) dpb->insertString(&status, isc_dpb_password, password.c_str());
        session->attachment = fb::Attachment(session->provider->attachDatabase(
            &status, address.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
    });
    session_ = std::move(session);
}

BusyScope::BusyScope(const Connection& connection) : handler_(connection.busyHandler_)
{
    if (handler_) handler_(true);
}

BusyScope::~BusyScope()
{
    if (handler_) handler_(false);
}

}  // namespace qv::db
