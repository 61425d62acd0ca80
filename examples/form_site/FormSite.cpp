/*
 * Answers HTTP requests on a loopback port from state held in memory, with no thread of its own. A
 * connection carries one request: serve waits until its bytes are complete, parses them into a
 * Request, writes what answer returns and hangs up. answer checks a post's token first, then
 * handles login, then demands the session cookie, and only after that reads or changes items_. A
 * login, save or delete that succeeds replies with a redirect. Nothing is served until the
 * program's event loop runs, so a caller that blocks without pumping it gets no reply.
 */
#include "FormSite.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include <utility>

namespace {

// Sixteen bytes from the system's generator, as 32 hex digits: that alphabet needs no escaping in
// a form's value attribute or in the Set-Cookie header.
QByteArray Random()
{
    QByteArray bytes(16, '\0');
    for (char& b : bytes) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes.toHex();
}

QByteArray Escape(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toUtf8(); }

QByteArray Page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
           "</h1>" + body + "</body></html>";
}

// Each line in headers must end in CR LF, because the blank line that closes the header block
// follows directly. Content-Length counts bytes, not characters: a body holding only “✓” gives 3.
QByteArray Response(const QByteArray& status, const QByteArray& body, const QByteArray& headers = {})
{
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

QByteArray Redirect(const QByteArray& to, const QByteArray& headers = {})
{
    return Response("303 See Other", {}, "Location: " + to + "\r\n" + headers);
}

// The kinds of item a select offers: value, then label.
const std::pair<const char*, const char*> kKinds[] = {{"tool", "Tool"}, {"toy", "Toy"}, {"food", "Food"}};
const char* const kSizes[] = {"s", "m", "l"};

}  // namespace

// One parsed request. cookie is the whole Cookie header value, and form comes from the body alone,
// so on a GET without a body each field reads as empty.
struct FormSite::Request {
    QByteArray method;
    QString path;
    QByteArray cookie;
    QUrlQuery form;
};

FormSite::FormSite() : token_(Random()), session_(Random())
{
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

std::string FormSite::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

void FormSite::serve(QTcpSocket* socket)
{
    // Peeking leaves the bytes in the socket, so when a request arrives in pieces the next
    // readyRead sees it again from its start.
    QByteArray all = socket->peek(socket->bytesAvailable());
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = all.left(end).split('\n');
    Request request;
    qsizetype length = 0;
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        if (name == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
        if (name == "cookie") request.cookie = line.mid(colon + 1).trimmed();
    }
    // The 4 is the CR LF CR LF that ends the headers. With end at 200 and a length of 50 the
    // request is whole at 254 bytes; with fewer, serve returns and waits for more.
    if (all.size() < end + 4 + length) return;
    socket->readAll();
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = QString::fromUtf8(first.value(1));
    // A form's spaces come as '+', its own '+' as %2B.
    request.form.setQuery(QString::fromUtf8(all.mid(end + 4, length)).replace(u'+', u' '));
    socket->write(answer(request));
    socket->disconnectFromHost();
}

QByteArray FormSite::answer(const Request& r)
{
    const auto field = [&](const char* name) {
        return r.form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
    };
    const bool post = r.method == "POST";
    // This stands ahead of the path checks, so the login post needs the token too, and a post
    // without it gets 403 even when there is no session.
    if (post && field("csrf") != token_.toStdString()) {
        return Response("403 Forbidden", Page("Forbidden", "<p>CSRF token missing or incorrect.</p>"));
    }
    if (r.path == u"/login") {
        if (post && field("username") == "admin" && field("password") == "secret") {
            return Redirect("/items/", "Set-Cookie: session=" + session_ + "; Path=/\r\n");
        }
        return Response("200 OK",
                        Page("Log in", "<form id=\"login-form\" method=\"post\" action=\"/login\">"
                                       "<input type=\"hidden\" name=\"csrf\" value=\"" +
                                           token_ +
                                           "\">"
                                           "<input name=\"username\"><input type=\"password\" name=\"password\">"
                                           "<input type=\"submit\" value=\"Log in\"></form>"));
    }
    // From here on a session is needed. /login has to be handled before this, or the redirect
    // would lead back to itself.
    if (!r.cookie.contains("session=" + session_)) return Redirect("/login");
    if (r.path == u"/logout") return Response("200 OK", Page("Logged out", {}), "Set-Cookie: session=; Path=/\r\n");
    if (r.path == u"/items/") {
        QByteArray rows;
        for (const auto& [id, item] : items_) {
            rows += "<tr><td><a href=\"/items/" + QByteArray::number(id) + "/change/\">" + Escape(item.at("title")) +
                    "</a></td>";
            for (const char* name : {"count", "kind", "in_stock", "size", "added", "notes"}) {
                rows += "<td class=\"" + QByteArray(name) + "\">" + Escape(item.at(name)) + "</td>";
            }
            rows += "</tr>";
        }
        return Response("200 OK", Page("Items", "<p id=\"count\">" + QByteArray::number(items_.size()) +
                                                    " items</p><table>" + rows +
                                                    "</table><a href=\"/items/add/\">Add item</a> "
                                                    "<a href=\"/logout\">Log out</a>"));
    }
    static const QRegularExpression itemPath(QStringLiteral("^/items/(?:(\\d+)/(change|delete)|add)/$"));
    const QRegularExpressionMatch m = itemPath.match(r.path);
    // The add address captures no digits, and toInt of an empty string is 0. So id 0 means a new
    // item, which clashes with no added one because nextId_ starts at 1.
    const int id = m.captured(1).toInt();
    if (!m.hasMatch() || (id != 0 && !items_.contains(id))) {
        return Response("404 Not Found", Page("Not found", "<p>No such page.</p>"));
    }
    if (m.captured(2) == u"delete") {
        if (post) {
            items_.erase(id);
            return Redirect("/items/");
        }
        return Response("200 OK", Page("Are you sure?", "<p>Delete \"" + Escape(items_[id]["title"]) +
                                                            "\"?</p><form method=\"post\"><input type=\"hidden\" "
                                                            "name=\"csrf\" value=\"" +
                                                            token_ +
                                                            "\"><input "
                                                            "type=\"submit\" value=\"Yes, I'm sure\"></form>"));
    }
    if (!post) return Response("200 OK", itemForm(id, id != 0 ? items_[id] : Item{}));
    Item item;
    // An unticked checkbox is not sent, and field gives an empty string for it. All seven keys are
    // thus stored, which the list's item.at calls rely on, since at throws on a missing key.
    for (const char* name : {"title", "count", "kind", "in_stock", "size", "added", "notes"}) item[name] = field(name);
    lastButton_ = r.form.hasQueryItem(QStringLiteral("_continue")) ? "_continue"
                  : r.form.hasQueryItem(QStringLiteral("_save"))   ? "_save"
                                                                   : "";
    // Only an added item takes a number: after adding 1 and deleting it, the next one is 2.
    const int saved = id != 0 ? id : nextId_++;
    items_[saved] = item;
    return Redirect(lastButton_ == "_continue" ? "/items/" + QByteArray::number(saved) + "/change/" : "/items/");
}

QByteArray FormSite::itemForm(int id, const Item& item) const
{
    const auto value = [&](const char* name) { return item.contains(name) ? Escape(item.at(name)) : QByteArray(); };
    QByteArray kinds;
    for (const auto& [v, label] : kKinds) {
        kinds += R"(<option value=")" + QByteArray(v) + '"' + (value("kind") == v ? " selected" : "") + '>' + label +
                 "</option>";
    }
    QByteArray sizes;
    for (const char* s : kSizes) {
        sizes += R"(<label><input type="radio" name="size" value=")" + QByteArray(s) + '"' +
                 (value("size") == s ? " checked" : "") + "> " + QByteArray(s).toUpper() + "</label>";
    }
    const bool inStock = item.contains("in_stock") && !item.at("in_stock").empty();
    // The form names no action, so the browser posts it back to the address it was loaded from,
    // and that address tells answer whether to add or change.
    QByteArray form = R"(<form id="item-form" method="post"><input type="hidden" name="csrf" value=")" + token_ +
                      R"("><input name="title" value=")" + value("title") +
                      R"("><input type="number" name="count" value=")" + value("count") + R"("><select name="kind">)" +
                      kinds + R"(</select><input type="checkbox" name="in_stock")" + (inStock ? " checked>" : ">") +
                      sizes + R"(<input type="date" name="added" value=")" + value("added") +
                      R"("><textarea name="notes">)" + value("notes") +
                      R"(</textarea><input type="submit" name="_save" value="Save">)" +
                      R"(<input type="submit" name="_continue" value="Save and continue editing"></form>)";
    if (id != 0) form += R"(<a href="/items/)" + QByteArray::number(id) + R"(/delete/">Delete</a>)";
    return Page(id != 0 ? "Change item" : "Add item", form);
}
