#include "fleet/Profile.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <memory>
#include <optional>
#include <set>

#include "fleet/Text.h"

namespace fleet {

namespace {

bool IsPasswordKey(const QString& key) {
    return key.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           key.compare(QStringLiteral("pass"), Qt::CaseInsensitive) == 0;
}

// Anywhere in the document, in objects and in arrays.
void RefusePasswords(const QJsonValue& value) {
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) RefusePasswords(item);
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (IsPasswordKey(it.key())) {
            throw ValueError("the profile holds a password field ('" +
                             EscapedControls(it.key().toStdString()) +
                             "'): profiles never hold passwords");
        }
        RefusePasswords(it.value());
    }
}

ParameterSet FromObject(const QJsonObject& object) {
    ParameterSet set;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = it.key().toStdString();
        const std::optional<std::size_t> index = FindParameter(key);
        if (!index || key != kParameters[*index].key) {
            throw ValueError("the profile has an unknown parameter '" + EscapedControls(key) + "'");
        }
        const QJsonValue v = it.value();
        if (v.isString()) {
            set.values[*index] = ParseValue(*index, v.toString().toStdString());
        } else if (v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger())) {
            set.values[*index] = ShapeOf(*index) == Shape::Number
                                     ? CheckNumber(*index, v.toInteger())
                                     : ParseValue(*index, std::to_string(v.toInteger()));
        } else {
            throw ValueError(key + ": not allowed (" + kParameters[*index].allowed + ")");
        }
    }
    return set;
}

// A JSON string token starting at text[i] ('"'), decoded; i is left after it.
std::string StringToken(const QByteArray& text, qsizetype& i) {
    const qsizetype start = i++;
    bool escaped = false;
    while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\') {
            escaped = true;
            ++i;
        }
        ++i;
    }
    ++i;
    const QByteArray token = text.mid(start, i - start);
    if (!escaped) return token.mid(1, token.size() - 2).toStdString();
    // Escapes (\u0067 is g): let the JSON reader decode the one string.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + token + "]");
    return doc.array().first().toString().toStdString();
}

}  // namespace

std::optional<std::string> DuplicateKey(const QByteArray& text) {
    // One set of keys for each object open at this point; nullptr for an array.
    std::vector<std::unique_ptr<std::set<std::string>>> open;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{') {
            open.push_back(std::make_unique<std::set<std::string>>());
            ++i;
        } else if (c == '[') {
            open.push_back(nullptr);
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
            ++i;
        } else if (c == '"') {
            std::string s = StringToken(text, i);
            qsizetype k = i;
            while (k < text.size() &&
                   (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r'))
                ++k;
            const bool key = k < text.size() && text[k] == ':';
            if (key && !open.empty() && open.back() && !open.back()->insert(s).second) return s;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

QJsonObject ParametersToJson(const ParameterSet& set) {
    QJsonObject object;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (!set.values[i]) continue;
        const QString key = QString::fromLatin1(kParameters[i].key);
        if (ShapeOf(i) == Shape::Number) {
            object.insert(key, static_cast<qint64>(*set.values[i]));
        } else {
            object.insert(key, QString::fromStdString(FormatValue(i, *set.values[i])));
        }
    }
    return object;
}

ParameterSet ProfileFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw ValueError("the profile is not JSON: " + error.errorString().toStdString() +
                         " at offset " + std::to_string(error.offset));
    }
    if (const std::optional<std::string> key = DuplicateKey(json)) {
        throw ValueError("the profile has the key '" + EscapedControls(*key) + "' twice");
    }
    QJsonObject object;
    if (doc.isArray()) {
        if (doc.array().size() != 1 || !doc.array().first().isObject()) {
            throw ValueError("a profile array must hold exactly one target's object");
        }
        object = doc.array().first().toObject();
    } else if (doc.isObject()) {
        object = doc.object();
    } else {
        throw ValueError("the profile must be a JSON object");
    }
    RefusePasswords(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    if (object.contains(QStringLiteral("parameters"))) {
        if (!object.value(QStringLiteral("parameters")).isObject()) {
            throw ValueError("the profile's 'parameters' must be an object");
        }
        object = object.value(QStringLiteral("parameters")).toObject();
    }
    ParameterSet set = FromObject(object);
    if (set.Count() == 0) throw ValueError("the profile holds no parameter");
    return set;
}

}  // namespace fleet
