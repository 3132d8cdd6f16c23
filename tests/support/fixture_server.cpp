#include "support/fixture_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/form.hpp"
#include "net/test_seams.hpp"

namespace pellux::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Compares header names ASCII-case-insensitively. Each char is cast to unsigned char before
// `tolower`, since a negative char value is undefined there. Different lengths fail at once.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Sleeps in short steps so that a stopping server never waits behind a handler.
void sleep_unless_stopping(std::chrono::milliseconds total, const std::atomic<bool>& stopping) {
  // The deadline is fixed once and `stopping` is checked every 5 ms. A zero delay returns at once,
  // and any delay ends within about 5 ms of its deadline.
  auto end = Clock::now() + total;
  while (!stopping && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// One connection's byte stream (plain or TLS over a non-blocking socket). It records the bytes
// read since the current request began, so the log keeps the headers' order and spelling.
class KitStream : public httplib::Stream {
 public:
  // `stopping` is held by reference, so the server's flag must outlive the stream; it is a member
  // of `Impl`, which owns every connection thread.
  KitStream(int fd, SSL* ssl, const std::atomic<bool>& stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}

  // Called before each request on a kept-alive connection, so `raw()` starts with that request's
  // bytes rather than the previous one's.
  void start_request() { raw_.clear(); }
  const std::string& raw() const { return raw_; }

  // Bytes OpenSSL has already decrypted sit in its buffer and not on the socket, so `poll` alone
  // could wait on a request that is already readable.
  bool is_readable() const override {
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    return wait(POLLIN, kReadTimeout);
  }
  bool is_writable() const override { return wait(POLLOUT, kWriteTimeout); }

  // `SSL_read` takes an int, hence the 1 GiB cap. On a non-blocking socket TLS may need to read or
  // write before it can deliver data, so both cases wait and retry. A clean TLS close and a plain
  // `recv` of 0 both return 0 as end of stream; anything else is -1.
  ssize_t read(char* ptr, size_t size) override {
    for (;;) {
      if (ssl_) {
        int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n > 0) return record(ptr, n);
        int err = SSL_get_error(ssl_, n);
        if (err == SSL_ERROR_WANT_READ && wait(POLLIN, kReadTimeout)) continue;
        if (err == SSL_ERROR_WANT_WRITE && wait(POLLOUT, kWriteTimeout)) continue;
        return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0) return record(ptr, n);
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLIN, kReadTimeout)) continue;
      return -1;
    }
  }

  // Written bytes are not recorded: only request bytes feed the log. `MSG_NOSIGNAL` makes a send
  // to a peer that has gone away fail with an error instead of raising SIGPIPE in the test
  // process.
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (ssl_) {
        int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n > 0) return n;
        int err = SSL_get_error(ssl_, n);
        if (err == SSL_ERROR_WANT_WRITE && wait(POLLOUT, kWriteTimeout)) continue;
        if (err == SSL_ERROR_WANT_READ && wait(POLLIN, kReadTimeout)) continue;
        return -1;
      }
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, kWriteTimeout)) continue;
      return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

  // Waits until the socket is ready, in short steps that notice a stopping server.
  bool wait(short events, std::chrono::milliseconds timeout) const {
    auto end = Clock::now() + timeout;
    while (!stopping_) {
      pollfd p{fd_, events, 0};
      int r = ::poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
      if (Clock::now() >= end) return false;
    }
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kReadTimeout{10000};
  static constexpr std::chrono::milliseconds kWriteTimeout{10000};

  // Appends exactly what was read; a read of 0 adds nothing.
  ssize_t record(const char* ptr, ssize_t n) {
    raw_.append(ptr, static_cast<std::size_t>(n));
    return n;
  }

  // Reads the address as IPv4 only, which matches the loopback bind. If the lookup fails, `ip` and
  // `port` are left untouched.
  template <class F>
  void address(F get, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(addr.sin_port);
  }

  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
  std::string raw_;
};

// The connection being served on this thread, for the handler's request log.
thread_local KitStream* t_stream = nullptr;

// The headers of the request just read, as the client wrote them.
std::vector<std::pair<std::string, std::string>> raw_headers(std::string_view raw) {
  // Skips the request line by starting after the first CRLF, then splits each line up to the blank
  // line at its first colon and trims spaces and tabs around the value. Lines without a colon are
  // dropped, and duplicates stay in order. For example, "GET / HTTP/1.1\r\nHost: a\r\nX:  b
  // \r\n\r\n" gives {Host,a},{X,b}. With no blank line, all of `raw` is treated as the head.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t end = raw.find("\r\n\r\n");
  std::string_view head = raw.substr(0, end);
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos) {
    std::size_t next = head.find("\r\n", at + 2);
    std::string_view line = head.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    at = next;
  }
  return out;
}

// Returns the first header whose name matches, ignoring case, so of two `X-A` headers the earlier
// one wins.
std::optional<std::string> find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// multipart/form-data parts in order (the server library keeps them in a map).
std::vector<LoggedPart> parse_multipart(const std::string& content_type, const std::string& body) {
  // The boundary runs from "boundary=" to the end of the content type, with surrounding quotes
  // removed. Each part follows a delimiter and its CRLF, and its data ends just before the next
  // CRLF plus delimiter. A delimiter followed by "--" ends the body. A truncated body stops the
  // loop and keeps the parts found so far.
  std::vector<LoggedPart> parts;
  std::size_t b = content_type.find("boundary=");
  if (b == std::string::npos) return parts;
  std::string boundary = content_type.substr(b + 9);
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) break;
    at += 2;  // CRLF
    std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) break;
    std::size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string::npos) break;
    LoggedPart part;
    // The dummy first line stands in for the request line that `raw_headers` skips, and the
    // trailing blank line marks the head's end.
    std::string head = "X\r\n" + body.substr(at, head_end - at) + "\r\n\r\n";
    auto headers = raw_headers(head);
    std::string disposition = find_header(headers, "content-disposition").value_or("");
    // Extracts a quoted attribute: for `form-data; name="f"` with key "name" it gives "f". A
    // missing key gives "".
    auto quoted = [&](std::string_view key) {
      std::size_t k = disposition.find(std::string(key) + "=\"");
      if (k == std::string::npos) return std::string();
      k += key.size() + 2;
      return disposition.substr(k, disposition.find('"', k) - k);
    };
    part.name = quoted("name");
    part.file_name = quoted("filename");
    part.content_type = find_header(headers, "content-type").value_or("");
    part.data = body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(part));
    // Steps past the CRLF in front of the delimiter so the loop lands on the delimiter itself.
    at = next + 2;
  }
  return parts;
}

struct Route {
  std::string method;
  std::string path;
  Handler handler;

  bool matches(const LoggedRequest& r) const {
    if (method != "*" && method != r.method && !(method == "GET" && r.method == "HEAD")) return false;
    if (!path.empty() && path.back() == '*') return r.path.rfind(path.substr(0, path.size() - 1), 0) == 0;
    return path == r.path;
  }
};

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// Loads the PEM certificate and key from memory and aborts when either fails to load or install,
// since no HTTPS test could run without them. `SSL_CTX_use_*` take their own references, so the
// local copies and BIOs are freed afterwards.
std::unique_ptr<SSL_CTX, SslCtxFree> make_ssl_ctx(const TestCertificates& certs) {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
  BIO* cert_bio = BIO_new_mem_buf(certs.cert_pem.data(), static_cast<int>(certs.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(certs.key_pem.data(), static_cast<int>(certs.key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  if (!ctx || !cert || !key || SSL_CTX_use_certificate(ctx.get(), cert) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), key) != 1) {
    std::abort();
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return ctx;
}

}  // namespace

// ---- Gate ----------------------------------------------------------------------------------------

void Gate::open() {
  // `notify_all` wakes both kinds of waiter: handlers in `wait_open` and tests in `wait_arrivals`.
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Gate::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

// True once `count` requests have reached the gate, false if the timeout passes first.
bool Gate::wait_arrivals(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return arrivals_ >= count; });
}

std::size_t Gate::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

// Each gated request calls this before it waits in `wait_open`, so a test can wait until a known
// number of requests are held.
void Gate::arrive() {
  std::lock_guard lock(mutex_);
  ++arrivals_;
  changed_.notify_all();
}

// Wakes every 20 ms because `stop` does not signal this condition variable. It returns false when
// released by stopping rather than by `open`.
bool Gate::wait_open(const std::atomic<bool>& stopping) {
  std::unique_lock lock(mutex_);
  while (!open_ && !stopping) changed_.wait_for(lock, std::chrono::milliseconds(20));
  return open_;
}

// ---- LoggedRequest and Reply -----------------------------------------------------------------

std::optional<std::string> LoggedRequest::header(std::string_view name) const { return find_header(headers, name); }

// Decodes the query with `net::form_decode` and answers the first pair whose key equals `name`.
std::optional<std::string> LoggedRequest::param(std::string_view name) const {
  for (auto& [key, value] : net::form_decode(query)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

Reply Reply::bytes(std::string body, std::string content_type) {
  Reply r;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}
Reply Reply::text(std::string body) { return bytes(std::move(body), "text/plain; charset=utf-8"); }
Reply Reply::json(const nlohmann::json& value) { return bytes(value.dump(), "application/json"); }
Reply Reply::json_text(std::string raw) { return bytes(std::move(raw), "application/json"); }
// The body goes out as plain text under the given status.
Reply Reply::status_only(int status, std::string body) {
  Reply r = text(std::move(body));
  r.status = status;
  return r;
}
// An empty location leaves out the Location header.
Reply Reply::redirect(int status, std::string location) {
  Reply r = status_only(status);
  if (!location.empty()) r.headers.emplace_back("Location", std::move(location));
  return r;
}
// Reads the whole file when the reply is built, not when it is served. A missing file becomes a
// 404 whose body names the path.
Reply Reply::file(const std::filesystem::path& path, std::string content_type) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return status_only(404, "missing fixture file: " + path.string());
  std::ostringstream data;
  data << in.rdbuf();
  return bytes(data.str(), std::move(content_type));
}
Reply Reply::stall() {
  Reply r;
  r.fault = Fault::Stall;
  return r;
}
Reply Reply::close_mid_body(std::string body) {
  Reply r = bytes(std::move(body));
  r.fault = Fault::CloseMidBody;
  return r;
}
// The `with_*` and `as_chunked` builders are rvalue-qualified so they chain on a fresh reply, for
// example `Reply::text("x").with_delay(d)`.
Reply Reply::with_delay(std::chrono::milliseconds d) && {
  delay = d;
  return std::move(*this);
}
Reply Reply::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}
Reply Reply::with_gate(std::shared_ptr<Gate> g) && {
  gate = std::move(g);
  return std::move(*this);
}
// `sent` is a shared counter, so every copy of this reply served by a route adds to the one value
// the test reads.
Reply Reply::huge(std::uint64_t size, int status) {
  Reply r;
  r.status = status;
  r.fault = Fault::Huge;
  r.huge_size = size;
  r.sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  return r;
}

Reply Reply::as_chunked() && {
  chunked = true;
  return std::move(*this);
}

// ---- FixtureServer -------------------------------------------------------------------------------

struct FixtureServer::Impl : httplib::Server {
  Scheme scheme;
  std::unique_ptr<SSL_CTX, SslCtxFree> ssl_ctx;
  std::atomic<bool> stopping{false};
  int bound_port = 0;
  std::thread listener;

  mutable std::mutex mutex;
  std::vector<Route> routes;
  std::vector<LoggedRequest> log;
  // `in_flight` counts handlers inside `serve`, and `peak` holds its highest value since the last
  // `reset_peak`.
  std::atomic<int> in_flight{0};
  std::atomic<int> peak{0};

  explicit Impl(Scheme s, const std::vector<std::string>& names) : scheme(s) {
    if (scheme == Scheme::Https) ssl_ctx = make_ssl_ctx(make_server_certificate(names));
    // More than the 32 transfers a client may run at once, each on a kept-alive connection.
    new_task_queue = [] { return new httplib::ThreadPool(72); };
    // A high keep-alive count keeps a connection from being closed after a small number of
    // requests. Idle connections close after 5 s.
    set_keep_alive_max_count(100000);
    set_keep_alive_timeout(5);
    // Replies leave at once: no small write waits for an acknowledgement (Nagle).
    set_tcp_nodelay(true);
    // Every method is caught by one ".*" handler and routed in `serve`, so tests can add routes
    // while the server runs and newer routes take precedence.
    Get(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    Post(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    Put(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    Patch(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    Delete(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    Options(".*", [this](const httplib::Request& q, httplib::Response& s) { serve(q, s); });
    // Binds an ephemeral loopback port and aborts when none is available.
    bound_port = bind_to_any_port("127.0.0.1");
    if (bound_port <= 0) std::abort();
    ::listen(svr_sock_, 256);  // the library's backlog of 5 drops bursts of 32 connects
    // The accept loop runs on its own thread; the `FixtureServer` constructor waits until it
    // reports running.
    listener = std::thread([this] { listen_after_bind(); });
  }

  // Takes over each accepted connection. Making the socket non-blocking routes every read and
  // write through `KitStream`'s stop-aware waits. A TLS handshake step may wait up to 5 s.
  // Requests are then served until the keep-alive count or idle timeout runs out, the client
  // closes, or the server stops. A failed handshake returns false.
  bool process_and_close_socket(socket_t sock) override {
    int flags = ::fcntl(sock, F_GETFL, 0);
    ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    SSL* ssl = nullptr;
    KitStream stream(sock, nullptr, stopping);
    bool ok = true;
    if (ssl_ctx) {
      ssl = SSL_new(ssl_ctx.get());
      SSL_set_fd(ssl, sock);
      for (;;) {
        int r = SSL_accept(ssl);
        if (r == 1) break;
        int err = SSL_get_error(ssl, r);
        if ((err == SSL_ERROR_WANT_READ && stream.wait(POLLIN, std::chrono::milliseconds(5000))) ||
            (err == SSL_ERROR_WANT_WRITE && stream.wait(POLLOUT, std::chrono::milliseconds(5000)))) {
          continue;
        }
        ok = false;  // a client that does not trust us, or went away
        break;
      }
    }
    if (ok) {
      KitStream tls_stream(sock, ssl, stopping);
      KitStream& s = ssl ? tls_stream : stream;
      // Lets `to_logged`, running on this same thread inside the handler, read the raw bytes of
      // the current request.
      t_stream = &s;
      for (std::size_t served = 0; served < keep_alive_max_count_ && !stopping; ++served) {
        // A pipelined request may already be decrypted in OpenSSL's buffer, which `poll` would not
        // report.
        if (!(ssl && SSL_pending(ssl) > 0) && !s.wait(POLLIN, std::chrono::seconds(keep_alive_timeout_sec_))) break;
        s.start_request();
        bool closed = false;
        // On the last request allowed on the connection, the library is told to close the
        // connection after replying.
        bool last = served + 1 == keep_alive_max_count_;
        if (!process_request(s, last, closed, nullptr) || closed) break;
      }
      t_stream = nullptr;
    }
    // The connection is owned here: TLS is shut down and freed before the socket is shut down and
    // closed.
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // `path` excludes the query and `query` is the text after '?'. The body comes from the raw bytes
  // after the header block unless a Transfer-Encoding header is present, in which case the
  // library's decoded body is used, since the raw bytes would hold chunk framing. Multipart bodies
  // are also split into `parts`.
  LoggedRequest to_logged(const httplib::Request& q) {
    LoggedRequest r;
    r.method = q.method;
    std::size_t qm = q.target.find('?');
    r.path = q.path;
    r.target = q.target;
    r.query = qm == std::string::npos ? std::string() : q.target.substr(qm + 1);
    r.client_port = q.remote_port;
    if (t_stream) {
      const std::string& raw = t_stream->raw();
      r.headers = raw_headers(raw);
      std::size_t end = raw.find("\r\n\r\n");
      bool chunked = find_header(r.headers, "transfer-encoding").has_value();
      if (!chunked && end != std::string::npos) r.body = raw.substr(end + 4);
      else r.body = q.body;
    } else {
      for (const auto& [k, v] : q.headers) r.headers.emplace_back(k, v);
      r.body = q.body;
    }
    std::string type = find_header(r.headers, "content-type").value_or("");
    if (type.rfind("multipart/form-data", 0) == 0) r.parts = parse_multipart(type, r.body);
    return r;
  }

  void serve(const httplib::Request& q, httplib::Response& s) {
    // The compare-exchange loop raises `peak` to `now` unless another thread has already raised it
    // at least that high; on failure `seen` is reloaded. With peak 3 and now 4, peak becomes 4.
    int now = ++in_flight;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    LoggedRequest request = to_logged(q);
    pellux::testing::Handler handler;
    {
      std::lock_guard lock(mutex);
      // The request is logged before its handler runs, so a request held by a gate or a stall is
      // already counted.
      log.push_back(request);
      // Routes are scanned newest first, so a later route for the same path replaces an earlier
      // one.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->matches(request)) {
          handler = it->handler;
          break;
        }
      }
    }
    // The handler runs outside the lock, so it can add routes or read the log without deadlock.
    Reply reply = handler ? handler(request) : Reply::status_only(404, "no route");
    // The gate is waited on before the delay, so a delayed, gated reply is still late after the
    // gate opens.
    if (reply.gate) {
      reply.gate->arrive();
      reply.gate->wait_open(stopping);
    }
    sleep_unless_stopping(reply.delay, stopping);
    answer(reply, s);
    // Only the response is set up by this point; a body provider writes later, after `in_flight`
    // has already dropped.
    --in_flight;
  }

  void answer(const Reply& reply, httplib::Response& s) {
    s.status = reply.status;
    for (const auto& [name, value] : reply.headers) s.set_header(name, value);
    // Stall holds the handler until stop. StallBody announces one byte more than the body and
    // never writes any, so the headers arrive but the body does not.
    switch (reply.fault) {
      case Fault::Stall:
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.status = 500;
        return;
      case Fault::StallBody:
        s.set_content_provider(reply.body.size() + 1, reply.content_type,
                               [this](size_t, size_t, httplib::DataSink&) {
                                 while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 return false;
                               });
        return;
      // Announces the full length, writes the first half once, then returns false so the library
      // drops the connection; a 10-byte body arrives as 5 bytes.
      case Fault::CloseMidBody: {
        std::string body = reply.body;
        s.set_content_provider(body.size(), reply.content_type,
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) sink.write(body.data(), body.size() / 2);
                                 return false;
                               });
        return;
      }
      case Fault::Huge: {
        auto sent = reply.sent;
        // Writes 64 KiB pieces of filler until `size`, adding each piece to `sent`. For size
        // 100000 the pieces are 65536 and then 34464, and the second call's offset of 65536 ends
        // the stream.
        auto provide = [this, sent, size = reply.huge_size](size_t offset, httplib::DataSink& sink) {
          static const std::string filler(64 * 1024, 'x');
          if (stopping) return false;
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(filler.size(), size - offset));
          if (n > 0 && !sink.write(filler.data(), n)) return false;
          if (sent) *sent += n;
          if (offset + n >= size) sink.done();
          return true;
        };
        if (reply.chunked) {
          s.set_chunked_content_provider(reply.content_type, provide);
        } else {
          // Without chunking, Content-Length announces the full `huge_size` before any bytes are
          // sent.
          s.set_content_provider(reply.huge_size, reply.content_type,
                                 [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        }
        return;
      }
      case Fault::None:
        if (reply.stream) {
          // The step function is called once per provider call with a writer. When it reports no
          // more pieces, the stream ends. A failed write stops both the step and the stream.
          s.set_chunked_content_provider(reply.content_type, [this, step = reply.stream](size_t, httplib::DataSink& sink) {
            if (stopping) return false;
            bool written = true;
            bool more = step([&](std::string_view piece) {
              written = written && sink.write(piece.data(), piece.size());
              return written;
            });
            if (written && !more) sink.done();
            return written;
          });
        } else if (reply.chunked) {
          std::string body = reply.body;
          // A body of 10 bytes goes out as five pieces of 2. An empty body sends nothing and ends
          // at once.
          s.set_chunked_content_provider(reply.content_type, [body](size_t offset, httplib::DataSink& sink) {
            // A few pieces, so a client sees more than one.
            std::size_t n = std::min<std::size_t>(body.size() - offset, std::max<std::size_t>(1, body.size() / 4));
            if (n > 0) sink.write(body.data() + offset, n);
            if (offset + n >= body.size()) sink.done();
            return true;
          });
        } else {
          s.set_content(reply.body, reply.content_type.c_str());
        }
        return;
    }
  }
};

// Polls for about two seconds at most, so a server that never starts fails the test on its first
// request rather than hanging it.
FixtureServer::FixtureServer(Scheme scheme, std::vector<std::string> dns_names)
    : impl_(std::make_unique<Impl>(scheme, dns_names)) {
  // listen_after_bind runs on its own thread; wait until it accepts.
  for (int i = 0; i < 2000 && !impl_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FixtureServer::~FixtureServer() { stop(); }

int FixtureServer::port() const { return impl_->bound_port; }

std::string FixtureServer::base_url() const {
  return std::string(impl_->scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string FixtureServer::url(std::string_view path) const { return base_url() + std::string(path); }

// Routes are only appended; `serve` consults the newest match first.
void FixtureServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

void FixtureServer::route(std::string method, std::string path, Reply reply) {
  // Each request receives a copy of `reply`. Shared parts such as a gate or the `sent` counter
  // stay common to every copy.
  route(std::move(method), std::move(path), [reply](const LoggedRequest&) { return reply; });
}

void FixtureServer::clear_routes() {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.clear();
}

std::vector<LoggedRequest> FixtureServer::log() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t FixtureServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

std::size_t FixtureServer::count(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(), [&](const LoggedRequest& r) { return r.path == path; }));
}

void FixtureServer::clear_log() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

// Distinct client ports show how many connections the client used.
std::set<int> FixtureServer::client_ports() const {
  std::lock_guard lock(impl_->mutex);
  std::set<int> ports;
  for (const LoggedRequest& r : impl_->log) ports.insert(r.client_port);
  return ports;
}

int FixtureServer::in_flight() const { return impl_->in_flight; }
int FixtureServer::peak_in_flight() const { return impl_->peak; }
// Restarts peak tracking from the number of handlers currently running.
void FixtureServer::reset_peak() { impl_->peak = impl_->in_flight.load(); }

void FixtureServer::stop() {
  // The exchange makes `stop` idempotent, so the destructor's call after an explicit `stop` does
  // nothing. Setting `stopping` first releases gates, stalls and socket waits so the threads can
  // finish.
  if (!impl_ || impl_->stopping.exchange(true)) return;
  impl_->httplib::Server::stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

// ---- Environment -----------------------------------------------------------------------------

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Remembers whether the variable existed, so the destructor can tell an unset variable from an
  // empty one and restore either.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

// The variable's name comes from the service's row in net's service table.
ScopedServiceUrl::ScopedServiceUrl(net::Service service, std::string url)
    : env_(std::string(net::service_row(service).env_name), std::move(url)) {}

ScopedTimeLimits::ScopedTimeLimits(std::chrono::seconds idle, std::chrono::milliseconds connect) {
  // `net::testing::set_time_limits` takes the connect limit first and the idle limit second.
  net::testing::set_time_limits(connect, idle);
}

ScopedTimeLimits::~ScopedTimeLimits() { net::testing::reset_time_limits(); }

// Computed once per process. The socket is bound to a kernel-chosen loopback port and kept open,
// so the port stays reserved.
int closed_port() {
  // Bound but never listening: a connect is refused at once, and no other process can take it.
  static const int port = [] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    return static_cast<int>(ntohs(addr.sin_port));
  }();
  return port;
}

}  // namespace pellux::testing
