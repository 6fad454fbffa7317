#include "Http/HttpReplyReader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace http = boost::beast::http;

namespace Server {

struct HttpReplyReader::Impl {
    explicit Impl(Limits l) : limits(l) { next(); }

    /// A parser for the next reply of the run, with what is left of the head budget.
    void next() {
        parser.emplace();
        // Not eager: an eager parser that finds the head's length past the body limit in the
        // same bytes as the first of the body drops that error, sizes its body to the length
        // and reads on. Each element in a call of its own keeps the refusal at the head.
        parser->eager(false);
        parser->header_limit(std::uint32_t(std::max(1, limits.maxHeadBytes - headBytes)));
        parser->body_limit(std::uint64_t(std::max<qint64>(0, limits.maxBodyBytes)));
        messageBytes = 0;
        askedForMore = false;
    }

    State fail(State why, const QString& text) {
        state = why;
        error = text;
        pending.clear();
        parser.reset();
        return state;
    }

    /// What the parser holds of the final reply.
    void capture() {
        const auto& message = parser->get();
        status = message.result_int();
        for (const auto& field : message) {
            const QByteArray name =
                QByteArray(field.name_string().data(), int(field.name_string().size())).toLower();
            const QByteArray value(field.value().data(), int(field.value().size()));
            if (headers.contains(name))
                headers[name] += ", " + value;
            else
                headers.insert(name, value);
        }
        body = QByteArray(message.body().data(), int(message.body().size()));
    }

    State finish() {
        capture();
        state = State::Done;
        pending.clear();
        parser.reset();
        return state;
    }

    /// Why the parser refused the bytes, in words that name the limit when it was one.
    QString refusal(const boost::system::error_code& ec) const {
        if (ec != http::error::body_limit)
            return QString::fromStdString(ec.message());
        if (parser->is_header_done() && parser->content_length())
            return QStringLiteral("the reply's declared body of %1 bytes passes %2 bytes")
                .arg(*parser->content_length())
                .arg(limits.maxBodyBytes);
        return QStringLiteral("the reply's body passes %1 bytes").arg(limits.maxBodyBytes);
    }

    /// Why a line runs past the head limit.
    State lineTooLong() {
        return fail(
            State::Invalid,
            QStringLiteral("a line of the reply runs past %1 bytes").arg(limits.maxHeadBytes));
    }

    State run() {
        const State result = parse();
        // What the parser took goes from the front once per feed, not once per element, so a
        // reply cut into many small elements costs no more than one in a few large ones.
        if (!pending.empty())
            pending.erase(0, taken);
        taken = 0;
        return result;
    }

    State parse() {
        while (state == State::Reading && taken < pending.size()) {
            const std::size_t waiting = pending.size() - taken;
            // A parser that asked for more reads what it had again, with what came since. In a
            // chunked body, its last chunk taken up again asserts that five bytes wait ("0",
            // CRLF and the start of the trailer). Waiting for them stalls no sound reply: what
            // waits starts a chunk's line, and the shortest end of the body, "0\r\n\r\n", is five.
            if (askedForMore && parser->is_header_done() && parser->chunked() &&
                waiting < kLeastResumed)
                break;
            const std::size_t bodyBefore = parser->get().body().size();
            boost::system::error_code ec;
            std::size_t used = 0;
            try {
                used = parser->put(boost::asio::buffer(pending.data() + taken, waiting), ec);
            } catch (const std::length_error&) {
                // The parser's fields hold no value of 64 KiB or more, and it throws for a
                // trailer field that long when the field arrives whole: a line past the limit,
                // as the same field cut into pieces is above.
                return lineTooLong();
            }
            taken += used;
            messageBytes += qint64(used);
            askedForMore = ec == http::error::need_more;
            if (askedForMore) {
                // Body bytes are taken as they come: what waits is a head or a line (a chunk's
                // size, a trailer) without its end yet.
                if (qint64(pending.size() - taken) > limits.maxHeadBytes)
                    return lineTooLong();
                break;
            }
            if (ec)
                return fail(State::Invalid, refusal(ec));
            // The parser takes one element per call: a head (held by its own limit), body bytes,
            // or a chunk's size line with its extensions, or the last chunk with the trailer.
            // Those lines meet the limit they meet when they arrive cut and wait above.
            if (parser->is_header_done()) {
                const std::size_t bodyTaken = parser->get().body().size() - bodyBefore;
                if (qint64(used - std::min(used, bodyTaken)) > limits.maxHeadBytes)
                    return lineTooLong();
            }
            if (!parser->is_done()) {
                if (used == 0)
                    break;
                continue;
            }
            if (parser->get().result_int() >= 200)
                return finish();
            // An interim reply is all head.
            headBytes += int(messageBytes);
            if (++interim > limits.maxInterimReplies)
                return fail(
                    State::Invalid,
                    QStringLiteral("more than %1 interim replies").arg(limits.maxInterimReplies));
            if (headBytes >= limits.maxHeadBytes)
                return fail(State::Invalid, QStringLiteral("the heads of the reply pass %1 bytes")
                                                .arg(limits.maxHeadBytes));
            next();
        }
        return state;
    }

    Limits limits;
    std::optional<http::response_parser<http::string_body>> parser;
    /// What has arrived and the parser has not taken yet, from `taken` on.
    std::string pending;
    std::size_t taken = 0;
    static constexpr std::size_t kLeastResumed = 5;
    /// The parser's last call ended wanting more than `pending` holds.
    bool askedForMore = false;
    qint64 messageBytes = 0;
    int headBytes = 0;
    int interim = 0;
    State state = State::Reading;
    QString error;
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

HttpReplyReader::HttpReplyReader(Limits limits) : d(std::make_unique<Impl>(limits)) {}

HttpReplyReader::HttpReplyReader() : HttpReplyReader(Limits{}) {}

HttpReplyReader::~HttpReplyReader() = default;

HttpReplyReader::State HttpReplyReader::feed(const char* data, qint64 size) {
    if (d->state != State::Reading || size <= 0)
        return d->state;
    d->pending.append(data, std::size_t(size));
    return d->run();
}

HttpReplyReader::State HttpReplyReader::end() {
    if (d->state != State::Reading)
        return d->state;
    // A parser that has had no byte has no reply to end (and asserts it has one): the close
    // came before any reply, or right after an interim one, which is no answer either.
    if (!d->parser->got_some())
        return d->fail(State::CutShort,
                       d->interim == 0
                           ? QStringLiteral("the connection closed without a reply")
                           : QStringLiteral("the connection closed after an interim reply, "
                                            "before the final one"));
    boost::system::error_code ec;
    d->parser->put_eof(ec);
    if (!ec && d->parser->is_done() && d->parser->get().result_int() >= 200)
        return d->finish();
    // A refusal cut short is still a refusal: what arrived of it is kept.
    if (d->parser->is_header_done() && d->parser->get().result_int() >= 200)
        d->capture();
    return d->fail(State::CutShort, QStringLiteral("the connection closed before the reply ended"));
}

HttpReplyReader::State HttpReplyReader::state() const {
    return d->state;
}

int HttpReplyReader::status() const {
    if (d->status != 0)
        return d->status;
    return d->parser && d->parser->is_header_done() ? d->parser->get().result_int() : 0;
}

QMap<QByteArray, QByteArray> HttpReplyReader::headers() const {
    return d->headers;
}

QByteArray HttpReplyReader::body() const {
    return d->body;
}

QString HttpReplyReader::error() const {
    return d->error;
}

} // namespace Server
