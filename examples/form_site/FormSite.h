#pragma once

// A small admin site on 127.0.0.1, served from the program's own event loop: a
// login form with a hidden token, a change list of items, an item form with every
// kind of field and two submit buttons, and a delete confirmation. Every form
// carries the token; a post without it, or without the session's cookie, is refused.
//   /login  /logout  /items/  /items/add/  /items/<id>/change/  /items/<id>/delete/

#include <QObject>
#include <QTcpServer>

#include <map>
#include <string>

class QTcpSocket;

class FormSite : public QObject {
public:
    // The fields of an item as the site stored them, by name.
    using Item = std::map<std::string, std::string>;

    // Listens on 127.0.0.1, on a port the system picks.
    FormSite();
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;
    // What the site holds, by id.
    const std::map<int, Item>& items() const { return items_; }
    // The submit button the last post of an item form was sent with ("" for none).
    const std::string& lastButton() const { return lastButton_; }

private:
    struct Request;
    void serve(QTcpSocket* socket);
    QByteArray answer(const Request& request);
    QByteArray itemForm(int id, const Item& item) const;

    QTcpServer server_;
    QByteArray token_;
    QByteArray session_;
    std::map<int, Item> items_;
    int nextId_ = 1;
    std::string lastButton_;
};
