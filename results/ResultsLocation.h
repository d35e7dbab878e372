#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// Where the results of accuracy runs are kept: an SQLite file, or a
// PostgreSQL database that several benches share. Read from the settings key
// ResultsDatabase or the command line's --results.
//
// The text is either a file path (empty: results.sqlite in the working
// directory; "sqlite://PATH" is the same as PATH) or a URL:
//
//   postgresql://[USER[:PASSWORD]@][HOST][:PORT]/DBNAME[?KEY=VALUE[&KEY=VALUE...]]
//
// - "postgres://" is accepted for "postgresql://".
// - USER, PASSWORD, DBNAME and values are percent-decoded (%40 for "@",
//   %2F for "/", %3A for ":"), so any of them may hold those characters.
// - HOST is a name, an IPv4 address or an IPv6 address in brackets. Left
//   empty, libpq's default Unix socket is used.
// - KEY is one of
//     host=DIR             a Unix socket directory (or a host name) instead
//                          of HOST; DIR starts with "/"
//     port=N               instead of :PORT (1-65535)
//     sslmode=MODE         disable, allow, prefer, require, verify-ca, verify-full
//     connect_timeout=S    seconds to wait for the server (2 or more; default 5)
//   A key the grammar does not know, a key given twice, HOST or PORT given
//   both ways, a missing DBNAME or a fragment ("#") refuse the text with a
//   message naming the part: a typo must not send results elsewhere.
// - Without PASSWORD, libpq looks in ~/.pgpass (or PGPASSFILE).
//
// Examples:
//   postgresql://bench@results.lab:5432/accuracy
//   postgresql://bench:s%40cret@10.0.0.5/accuracy?sslmode=require
//   postgresql://bench@/accuracy?host=/run/postgresql
class ResultsLocation {
    Q_DECLARE_TR_FUNCTIONS(ResultsLocation)
public:
    enum class Backend { SQLite, PostgreSQL };

    static constexpr const char *kDefaultFileName = "results.sqlite";
    static constexpr int kDefaultConnectTimeoutS = 5;

    // The default: results.sqlite in the current working directory,
    // resolved now so that a later change of directory does not move it.
    static ResultsLocation localDefault();
    static ResultsLocation sqliteFile(const QString &path);
    // Parses a settings value or --results argument; nothing (and the reason
    // in `error`) when the text breaks the grammar above.
    static std::optional<ResultsLocation> parse(const QString &text, QString *error = nullptr);

    Backend backend() const { return kind; }
    // SQLite: the file's absolute path.
    QString filePath() const { return path; }
    // PostgreSQL: the parts, decoded; port 0 and an empty host are libpq's defaults.
    QString host() const { return hostName; }
    int port() const { return portNumber; }
    QString user() const { return userName; }
    QString password() const { return secret; }
    QString databaseName() const { return database; }
    // libpq options for Qt's driver ("key=value;key=value").
    QString connectOptions() const;

    // The location for messages: the file path, or the URL without its password.
    QString displayText() const;
    // Two locations that name the same file or the same server database.
    bool sameAs(const ResultsLocation &other) const;

private:
    ResultsLocation() = default;
    static std::optional<ResultsLocation> parsePostgres(const QString &rest, QString *error);
    bool applyQuery(const QString &query, QString *error);
    bool applyAuthority(const QString &authority, QString *error);

    Backend kind = Backend::SQLite;
    QString path;
    QString hostName;
    int portNumber = 0;
    QString userName;
    QString secret;
    QString database;
    QString sslMode;
    int connectTimeoutS = kDefaultConnectTimeoutS;
};
