// The tests' registration service: a loop over accepted connections on its own thread, woken by a
// pipe to stop.
#include "harness/ra_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kstest {

namespace {

// The limit applies to one wait for data, not to a whole request: readMore starts a new wait each
// time it is called.
constexpr int kReadTimeoutMs = 10000;
// Compared after each append, so a buffer can exceed 1048576 bytes by at most one 4096-byte chunk
// before readMore reports false.
constexpr std::size_t kMaxRequest = 1 << 20;

// Gives a bound socket that does not listen yet: RaStandIn calls listen on it, RefusedPort leaves
// it as it is. The caller owns the descriptor; on -1, *port is unchanged.
int boundSocket(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free one, so getsockname has to read the number back before
    // it can be reported.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Reads more bytes into buf; false at the end of the stream, an error or after the time-out.
bool readMore(int conn, std::string& buf)
{
    pollfd p{conn, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
    if (n <= 0) {
        return false;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
    return buf.size() <= kMaxRequest;
}

// False when the connection is gone before all was sent.
bool sendAll(int conn, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; otherwise SIGPIPE would end the test process.
        const ssize_t n = ::send(conn, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

// Compares raw text without percent-decoding, and the first match wins. For "id" in
// "/ra?mode=getObject&id=AB", p starts at 4, the item up to 18 is passed over, and the item from
// 19 gives "AB".
std::string RaRequest::param(const std::string& name) const
{
    const std::size_t q = target.find('?');
    if (q == std::string::npos) {
        return {};
    }
    std::size_t p = q + 1;
    while (p <= target.size()) {
        std::size_t end = target.find('&', p);
        if (end == std::string::npos) {
            end = target.size();
        }
        const std::string item = target.substr(p, end - p);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == name) {
            return item.substr(eq + 1);
        }
        p = end + 1;
    }
    return {};
}

// An absent or non-numeric value gives 0.
int RaRequest::objClass() const
{
    return std::atoi(param("objClass").c_str());
}

RaStandIn::RaStandIn(Handler handler) : handler_(std::move(handler))
{
    listener_ = boundSocket(&port_);
    if (listener_ < 0 || ::listen(listener_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "the registration stand-in cannot listen\n");
        std::abort();
    }
    // Started last, because serve() uses the listener and the pipe at once. A client connecting
    // before the thread runs waits in the listen backlog.
    thread_ = std::thread([this] { serve(); });
}

RaStandIn::~RaStandIn()
{
    // The flag ends the loops in serveOne and the byte wakes the poll in serve(), which has no
    // time-out. Nobody reads the byte, so the pipe stays readable for whichever poll comes next.
    stopping_ = true;
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
    // The descriptors may be closed only after the join, since the thread still polls them until
    // then.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string RaStandIn::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RaRequest> RaStandIn::requests() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void RaStandIn::setHandler(Handler handler)
{
    const std::lock_guard<std::mutex> hold(lock_);
    handler_ = std::move(handler);
}

void RaStandIn::serve()
{
    while (!stopping_) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0) {
            continue;
        }
        // Checked before the listener, so a connection still queued at shutdown is not accepted.
        if ((p[1].revents & POLLIN) != 0) {
            return;
        }
        const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) {
            // One connection at a time, with one request each: a stalled reply holds back later
            // clients until it ends.
            serveOne(conn);
            ::close(conn);
        }
    }
}

void RaStandIn::serveOne(int conn)
{
    std::string buf;
    std::size_t headEnd = std::string::npos;
    // The blank line may arrive split between two reads, so the whole buffer is searched again.
    // The last read may also bring the first bytes of the body.
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(conn, buf)) {
            return;
        }
    }
    RaRequest req;
    const std::string head = buf.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // For "GET /ra?mode=x HTTP/1.0", s1 is 3 and s2 is 14, so the target is the 10 characters from
    // 4.
    const std::size_t s1 = first.find(' ');
    const std::size_t s2 = first.find(' ', s1 + 1);
    req.method = first.substr(0, s1);
    req.target = first.substr(s1 + 1, s2 - s1 - 1);
    req.version = s2 == std::string::npos ? std::string() : first.substr(s2 + 1);
    std::size_t length = 0;
    while (lineEnd != std::string::npos) {
        // The last header has no line end of its own, because head stops before the blank line;
        // next is then npos and the rest of head is taken.
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (name == "content-length") {
                length = static_cast<std::size_t>(std::strtoul(value.c_str(), nullptr, 10));
            } else if (name == "content-type") {
                req.contentType = value;
            }
        }
        lineEnd = next;
    }
    std::string body = buf.substr(headEnd + 4);
    // Without a Content-Length the length is 0 and the body stays empty; bytes beyond the
    // announced length are dropped below.
    while (body.size() < length) {
        if (!readMore(conn, body)) {
            return;
        }
    }
    req.body.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));

    Handler handler;
    {
        // The request is recorded before it is answered, so a client holding a reply finds it in
        // requests(). The handler runs on a copy outside the lock, so it may call requests() or
        // setHandler() without deadlock.
        const std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(req);
        handler = handler_;
    }
    const RaReply reply = handler ? handler(req) : RaReply{};
    if (reply.stall) {
        // Nothing is answered: the client's time-out ends the exchange.
        while (!stopping_) {
            pollfd p[2] = {{conn, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // The 50 ms limit lets the loop look at stopping_ again. Bytes the client still sends
            // are discarded; a recv of 0 means it has closed.
            if (::poll(p, 2, 50) > 0) {
                char c;
                if ((p[1].revents & POLLIN) != 0 || ::recv(conn, &c, 1, 0) <= 0) {
                    return;
                }
            }
        }
        return;
    }
    std::string out = "HTTP/1.0 " + std::to_string(reply.code) + " " + reply.reason + "\r\n";
    out += "Content-Type: application/octet-stream\r\n";
    if (reply.endless) {
        out += "\r\n";
        const std::string body(reply.body.begin(), reply.body.end());
        // An empty body is excluded because sendAll succeeds at once with nothing to send, and the
        // loop would spin without noticing that the client has left.
        if (sendAll(conn, out) && !body.empty()) {
            while (!stopping_ && sendAll(conn, body)) {
            }
        }
        return;
    }
    // With cutShort, a 20-byte body is announced as 1020 bytes.
    out += "Content-Length: " + std::to_string(reply.body.size() + (reply.cutShort ? 1000 : 0)) + "\r\n\r\n";
    out.append(reply.body.begin(), reply.body.end());
    sendAll(conn, out);
}

RefusedPort::RefusedPort()
{
    fd_ = boundSocket(&port_);
    if (fd_ < 0) {
        std::fprintf(stderr, "no port can be bound\n");
        std::abort();
    }
}

RefusedPort::~RefusedPort()
{
    ::close(fd_);
}

} // namespace kstest
