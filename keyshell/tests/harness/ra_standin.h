// A registration service of the tests' own on 127.0.0.1 (an ephemeral port, a thread of its own):
// it reads raw HTTP requests and answers with raw status lines whose reason phrases are UTF-8, as a
// handler scripts them: codes, reason texts, bodies, a stall until the client gives up. Also a
// port that refuses connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kstest {

/// One request as the service read it.
struct RaRequest
{
    std::string method;      ///< "GET", "POST"
    std::string target;      ///< path and query as sent
    std::string version;     ///< "HTTP/1.0"
    std::string contentType; ///< the Content-Type header's value
    std::vector<std::uint8_t> body;

    /// The value of a query parameter ("mode", "id", "objClass"); empty when absent.
    std::string param(const std::string& name) const;
    int objClass() const;
};

/// What the service answers. The status line is "HTTP/1.0 <code> <reason>", the reason written as
/// the UTF-8 bytes given.
struct RaReply
{
    int code = 200;
    std::string reason = "0x00000000";
    std::vector<std::uint8_t> body;
    /// Answer nothing until the client closes the connection (or the service stops).
    bool stall = false;
    /// Send the header without a Content-Length, then the body over and over until the client
    /// closes the connection (or the service stops): a body without end.
    bool endless = false;
    /// Announce a Content-Length longer than the body, then close the connection after the body.
    bool cutShort = false;
};

/// A UTF-8 text from a u8 literal.
inline std::string utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class RaStandIn
{
public:
    using Handler = std::function<RaReply(const RaRequest&)>;

    /// Listens on 127.0.0.1 at a port the system chooses and serves each connection with handler.
    explicit RaStandIn(Handler handler);
    /// Stops serving and waits for the service's thread.
    ~RaStandIn();
    RaStandIn(const RaStandIn&) = delete;
    RaStandIn& operator=(const RaStandIn&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:<port>" followed by path.
    std::string address(const std::string& path = "/ra") const;
    /// The requests served so far, in order.
    std::vector<RaRequest> requests() const;
    void setHandler(Handler handler);

private:
    void serve();
    void serveOne(int conn);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex lock_;
    Handler handler_;
    std::vector<RaRequest> requests_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// A port on 127.0.0.1 that is bound but not listening: connections to it are refused. The port
/// stays taken while the object lives.
class RefusedPort
{
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace kstest
