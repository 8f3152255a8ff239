/*
 * Turns a raw request body into the reply body the add-on would send, with the add-on's own texts.
 * answer parses the body with pyjson and checks its shape against a fixed schema, using
 * jsonschema's message format. dispatch then checks the key and any configured failure, and finds
 * the action in a table of lambdas. It binds params the way Python binds keyword arguments and
 * runs the action against the shared Collection. Failures travel as ActionError, or as SearchError
 * from searches, and dispatch catches them once, turning them into {"result": null, "error":
 * text}. "multi" calls dispatch again for each sub-request.
 */
#include "ankisim/AnkiConnect.h"

#include "ankisim/CollectionData.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>
#include <functional>

namespace ankisim {

using pyjson::Value;

namespace {

// An exception inside an action; its text becomes the reply's "error".
struct ActionError {
    QString message;
};

// Thrown only to be caught in dispatch, which puts the message into the reply's "error"; callers
// that raise never continue past this call.
[[noreturn]] void raise(const QString& message) {
    throw ActionError{message};
}

// An integer here is a JSON number whose variant form is a qint64 rather than a double; pyTypeName
// and pyEquals use this to tell Python's int from float.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

// Gives the Python type name used in TypeError-style texts; Null and Undefined both come out as
// NoneType.
QString pyTypeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return isInteger(v) ? QStringLiteral("int") : QStringLiteral("float");
    case QJsonValue::String:
        return QStringLiteral("str");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::Object:
        return QStringLiteral("dict");
    default:
        return QStringLiteral("NoneType");
    }
}

// Python's str() of a decoded value.
QString pyStr(const QJsonValue& v) {
    // Strings are returned unquoted; every other value is rendered through pyjson::repr.
    return v.isString() ? v.toString() : pyjson::repr(v);
}

// Python's == between decoded values (True == 1, 1 == 1.0).
bool pyEquals(const QJsonValue& a, const QJsonValue& b) {
    auto numeric = [](const QJsonValue& v) {
        return v.isDouble() || v.isBool();
    };
    // Bools count as numbers, so true equals 1 and false equals 0, as in Python.
    if (numeric(a) && numeric(b)) {
        const double x = a.isBool() ? double(a.toBool()) : a.toDouble();
        const double y = b.isBool() ? double(b.toBool()) : b.toDouble();
        // Two integers are compared as qint64, because ids beyond 2^53 can become equal once
        // converted to double.
        if (isInteger(a) && isInteger(b))
            return a.toInteger() == b.toInteger();
        return x == y;
    }
    // Mixed kinds fall back to QJsonValue equality, so the string "5" never equals the number 5.
    return a == b;
}

// The card or note id a value names, when it names one at all.
std::optional<qint64> idOf(const QJsonValue& v) {
    // Only integers and bools name an id: true names 1 and false names 0, while strings, arrays
    // and non-integer numbers name none.
    if (isInteger(v))
        return v.toInteger();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return std::nullopt;
}

// A non-array raises Python's TypeError text; for example, an object gives "'dict' object is not
// iterable".
QJsonArray iterable(const QJsonValue& v) {
    if (!v.isArray())
        raise(QStringLiteral("'%1' object is not iterable").arg(pyTypeName(v)));
    return v.toArray();
}

Value idList(const QList<qint64>& ids) {
    Value list = Value::array();
    for (qint64 id : ids)
        list.append(Value::integer(id));
    return list;
}

// The whole request schema, indented as jsonschema prints it, for failures found at the top level
// of the request.
const QString schemaDump =
    QStringLiteral("    {'properties': {'action': {'minLength': 1, 'type': 'string'},\n"
                   "                    'params': {'type': 'object'},\n"
                   "                    'version': {'type': 'integer'}},\n"
                   "     'required': ['action'],\n"
                   "     'type': 'object'}");

// jsonschema's str(ValidationError).
QString validationError(const QString& message, const QString& validator, const QString& property,
                        const QString& schema, const QString& instance) {
    // With a property such as "version", the schema path is ['properties']['version'] and the
    // instance path is ['version']; an empty property leaves both paths out.
    const QString schemaPath =
        property.isEmpty() ? QString() : QStringLiteral("['properties']['%1']").arg(property);
    const QString instancePath = property.isEmpty() ? QString() : QStringLiteral("['%1']").arg(property);
    return message + QStringLiteral("\n\nFailed validating '") + validator + QStringLiteral("' in schema") +
           schemaPath + QStringLiteral(":\n") + schema + QStringLiteral("\n\nOn instance") + instancePath +
           QStringLiteral(":\n    ") + instance;
}

// The add-on's JSON schema check of a request, with jsonschema's texts.
std::optional<QString> schemaError(const QJsonValue& request) {
    // A request that is not an object is reported against the whole schema, with the request
    // itself as the instance.
    if (!request.isObject()) {
        return validationError(pyjson::repr(request) + QStringLiteral(" is not of type 'object'"),
                               QStringLiteral("type"), QString(), schemaDump, pyjson::repr(request));
    }
    const QJsonObject obj = request.toObject();
    // Presence of "action" is checked before any type, so a request that lacks it reports that
    // even if its other properties are also wrong.
    if (!obj.contains(QLatin1String("action"))) {
        return validationError(QStringLiteral("'action' is a required property"), QStringLiteral("required"),
                               QString(), schemaDump, pyjson::repr(request));
    }
    struct Property {
        const char* name;
        const char* type;
        std::function<bool(const QJsonValue&)> ok;
        const char* schema;
    };
    // Array order decides which error is reported when several properties are wrong: action first,
    // then version, then params.
    const Property properties[] = {
        {"action", "string", [](const QJsonValue& v) { return v.isString(); },
         "    {'minLength': 1, 'type': 'string'}"},
        {"version", "integer",
         [](const QJsonValue& v) { return v.isDouble() && v.toDouble() == std::floor(v.toDouble()); },
         "    {'type': 'integer'}"},
        {"params", "object", [](const QJsonValue& v) { return v.isObject(); }, "    {'type': 'object'}"},
    };
    for (const Property& p : properties) {
        const QString name = QLatin1String(p.name);
        // Optional properties that are absent are not checked.
        if (!obj.contains(name))
            continue;
        const QJsonValue v = obj.value(name);
        const QString& path = name;
        if (!p.ok(v)) {
            return validationError(pyjson::repr(v) + QStringLiteral(" is not of type '") +
                                       QLatin1String(p.type) + u'\'',
                                   QStringLiteral("type"), path, QLatin1String(p.schema), pyjson::repr(v));
        }
        // Runs only after the type check passed, so v is known to be a string here.
        if (name == u"action" && v.toString().isEmpty()) {
            return validationError(QStringLiteral("'' should be non-empty"), QStringLiteral("minLength"),
                                   path, QLatin1String(p.schema), pyjson::repr(v));
        }
    }
    return std::nullopt;
}

// required marks a parameter with no default; leaving one out produces Python's "missing ...
// required positional argument" text.
struct Param {
    const char* name;
    bool required;
};

// Python's binding of keyword arguments to a method's parameters.
void bindParams(const QString& action, const QList<Param>& signature, const QJsonValue& params) {
    // A "params" that is not an object gets Python's ** mapping error, with the action's name
    // inside the text.
    if (!params.isObject()) {
        raise(QStringLiteral("AnkiConnect.%1() argument after ** must be a mapping, not %2")
                  .arg(action, pyTypeName(params)));
    }
    const QJsonObject given = params.toObject();
    // Unknown keys are checked before missing ones and reported one at a time, the first in the
    // object's key order.
    for (auto it = given.begin(); it != given.end(); ++it) {
        const bool known = std::any_of(signature.begin(), signature.end(),
                                       [&](const Param& p) { return it.key() == QLatin1String(p.name); });
        if (!known)
            raise(QStringLiteral("AnkiConnect.%1() got an unexpected keyword argument '%2'")
                      .arg(action, it.key()));
    }
    QStringList missing;
    for (const Param& p : signature) {
        if (p.required && !given.contains(QLatin1String(p.name)))
            missing.append(u'\'' + QLatin1String(p.name) + u'\'');
    }
    if (missing.isEmpty())
        return;
    // Joins names the way Python does: one gives 'a', two give 'a' and 'b', three give 'a', 'b',
    // and 'c'.
    QString list = missing.last();
    if (missing.size() == 2)
        list = missing.first() + QStringLiteral(" and ") + missing.last();
    else if (missing.size() > 2)
        list =
            missing.mid(0, missing.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + list;
    // For example, changeDeck with no params gives "AnkiConnect.changeDeck() missing 2 required
    // positional arguments: 'cards' and 'deck'".
    raise(QStringLiteral("AnkiConnect.%1() missing %2 required positional argument%3: %4")
              .arg(action)
              .arg(missing.size())
              .arg(missing.size() == 1 ? QString() : QStringLiteral("s"))
              .arg(list));
}

} // namespace

// Never fails. An empty body, a parse error or a non-object body leaves the summary
// default-constructed. A wrong-typed action or params becomes an empty string or an empty object,
// and a missing version stays undefined.
AnkiConnect::RequestSummary AnkiConnect::summarize(const QByteArray& body) {
    RequestSummary summary;
    if (body.isEmpty())
        return summary;
    const pyjson::Parsed parsed = pyjson::loads(body);
    if (!parsed.ok || !parsed.value.isObject())
        return summary;
    const QJsonObject obj = parsed.value.toObject();
    summary.action = obj.value(QLatin1String("action")).toString();
    summary.params = obj.value(QLatin1String("params")).toObject();
    summary.version = obj.value(QLatin1String("version"));
    return summary;
}

QByteArray AnkiConnect::errorReply(const QString& message) {
    return Value::object()
        .insert(QStringLiteral("result"), Value::null())
        .insert(QStringLiteral("error"), Value::string(message))
        .dumps();
}

QByteArray AnkiConnect::answer(const QByteArray& body) {
    // An empty body gets no result/error envelope, only the version text, for example "AnkiConnect
    // v.6" when apiVersion is 6.
    if (body.isEmpty()) {
        return Value::object()
            .insert(QStringLiteral("apiVersion"),
                    Value::string(QStringLiteral("AnkiConnect v.%1").arg(apiVersion)))
            .dumps();
    }
    const pyjson::Parsed parsed = pyjson::loads(body);
    // Parse and schema errors always use the enveloped form, whatever version the request asked
    // for.
    if (!parsed.ok)
        return errorReply(parsed.error);
    if (const auto error = schemaError(parsed.value))
        return errorReply(*error);
    // Once schemaError passes, the value is known to be an object with a non-empty string action.
    return dispatch(parsed.value.toObject()).dumps();
}

Value AnkiConnect::dispatch(const QJsonObject& request) {
    const QString action = request.value(QLatin1String("action")).toString();
    const QJsonValue versionValue = request.value(QLatin1String("version"));
    // A missing version counts as 4, which returns the bare result. Sub-requests of "multi" skip
    // the schema check, so a non-number version there is also treated as 4.
    const double version = versionValue.isDouble() ? versionValue.toDouble() : 4;
    // An absent params binds as an empty object. A params present with another type can only come
    // from a "multi" sub-request, and bindParams rejects it.
    const QJsonValue params =
        request.contains(QLatin1String("params")) ? request.value(QLatin1String("params")) : QJsonObject();
    const QJsonValue key = request.value(QLatin1String("key"));

    Collection& col = collection_;
    // Raises "Card was not found: " followed by pyStr of the value, both for unknown ids and for
    // values that name no id.
    auto cardState = [&col](const QJsonValue& card) {
        const auto id = idOf(card);
        if (!id || !col.hasCard(*id))
            raise(QStringLiteral("Card was not found: ") + pyStr(card));
        return col.isSuspended(*id);
    };
    // The add-on's suspend(): drops cards already in the wanted state while
    // iterating over the same list, so the card after a dropped one is
    // never looked at.
    auto suspendRoutine = [&](const QJsonValue& cardsValue, bool suspend) {
        // Copied into a list so entries can be removed while the loop runs.
        QList<QJsonValue> cards;
        for (const QJsonValue& v : iterable(cardsValue))
            cards.append(v);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const QJsonValue card = cards[i];
            // cardState raises on an unknown card, and that happens before any setSuspended call,
            // so one bad entry leaves every card unchanged.
            if (cardState(card) != suspend)
                continue;
            for (qsizetype k = 0; k < cards.size(); ++k) {
                // Removes the first entry equal to card by Python equality, which may be an
                // earlier duplicate rather than slot i. Trace: cards [5, 7], both suspended,
                // suspend true. At i = 0, card 5 is already in the wanted state and is removed,
                // leaving [7]. The loop ends at i = 1, so 7 is set to suspended and the call
                // returns true.
                if (pyEquals(cards[k], card)) {
                    cards.removeAt(k);
                    break;
                }
            }
        }
        // Nothing left to change: the result is false and no card is touched.
        if (cards.isEmpty())
            return false;
        for (const QJsonValue& card : cards) {
            // Entries that name no id are skipped; setSuspended also ignores ids with no card.
            if (const auto id = idOf(card))
                col.setSuspended(*id, suspend);
        }
        return true;
    };

    // signature is checked by bindParams before run is called with the params object.
    struct Action {
        QList<Param> signature;
        std::function<Value(const QJsonObject&)> run;
    };
    // Rebuilt on every dispatch call; the lambdas capture col, cardState and suspendRoutine by
    // reference, so they run only inside this call.
    const QHash<QString, Action> actions = {
        {QStringLiteral("version"),
         {{},
          [](const QJsonObject&) {
              return Value::integer(apiVersion);
          }}},
        {QStringLiteral("multi"),
         {{{"actions", true}},
          [this](const QJsonObject& p) {
              // Each entry goes through dispatch itself, which catches its own errors, so a
              // failing sub-request becomes an error entry while the others still run. A
              // non-object entry raises Python's AttributeError text and fails the whole "multi".
              Value replies = Value::array();
              for (const QJsonValue& sub : iterable(p.value(QLatin1String("actions")))) {
                  if (!sub.isObject())
                      raise(QStringLiteral("'%1' object has no attribute 'get'").arg(pyTypeName(sub)));
                  replies.append(dispatch(sub.toObject()));
              }
              return replies;
          }}},
        {QStringLiteral("findCards"),
         {{{"query", false}},
          [&col](const QJsonObject& p) {
              const QJsonValue query = p.value(QLatin1String("query"));
              // A null or missing query returns an empty list without searching.
              if (query.isNull() || query.isUndefined())
                  return Value::array();
              // A non-string query is searched as its repr text.
              return idList(col.findCards(pyStr(query)));
          }}},
        {QStringLiteral("findNotes"),
         {{{"query", false}},
          [&col](const QJsonObject& p) {
              const QJsonValue query = p.value(QLatin1String("query"));
              if (query.isNull() || query.isUndefined())
                  return Value::array();
              return idList(col.findNotes(pyStr(query)));
          }}},
        {QStringLiteral("notesInfo"),
         {{{"notes", false}, {"query", false}},
          [this, &col](const QJsonObject& p) {
              const QJsonValue notes = p.value(QLatin1String("notes"));
              const QJsonValue query = p.value(QLatin1String("query"));
              const bool noNotes = notes.isNull() || notes.isUndefined();
              const bool noQuery = query.isNull() || query.isUndefined();
              // Only when both are missing or null; when both are given, the query wins and notes
              // is ignored.
              if (noNotes && noQuery)
                  raise(QStringLiteral("Must provide either \"notes\" or a \"query\""));
              QList<QJsonValue> ids;
              if (!noQuery) {
                  for (qint64 id : col.findNotes(pyStr(query)))
                      ids.append(QJsonValue(id));
              } else {
                  for (const QJsonValue& v : iterable(notes))
                      ids.append(v);
              }
              Value result = Value::array();
              for (const QJsonValue& v : ids) {
                  const auto id = idOf(v);
                  const std::optional<Note> note = id ? col.note(*id) : std::nullopt;
                  if (!note) {
                      // Unknown ids and values that name no note yield an empty object rather than
                      // an error.
                      result.append(Value::object());
                      continue;
                  }
                  Value tags = Value::array();
                  for (const QString& t : note->tags)
                      tags.append(Value::string(t));
                  Value fields = Value::object();
                  // "order" is the field's position in the note type; value(i) gives an empty
                  // string if the note holds fewer values than names.
                  for (int i = 0; i < note->fieldNames.size(); ++i) {
                      fields.insert(
                          note->fieldNames[i],
                          Value::object()
                              .insert(QStringLiteral("value"), Value::string(note->fieldValues.value(i)))
                              .insert(QStringLiteral("order"), Value::integer(i)));
                  }
                  result.append(Value::object()
                                    .insert(QStringLiteral("noteId"), Value::integer(note->id))
                                    .insert(QStringLiteral("profile"), Value::string(profile_))
                                    .insert(QStringLiteral("tags"), tags)
                                    .insert(QStringLiteral("fields"), fields)
                                    .insert(QStringLiteral("modelName"), Value::string(note->model))
                                    .insert(QStringLiteral("mod"), Value::integer(note->mod))
                                    .insert(QStringLiteral("cards"), idList(note->cards)));
              }
              return result;
          }}},
        {QStringLiteral("deckNames"),
         {{},
          [&col](const QJsonObject&) {
              Value names = Value::array();
              for (const QString& name : col.deckNames())
                  names.append(Value::string(name));
              return names;
          }}},
        {QStringLiteral("deckNamesAndIds"),
         {{},
          [&col](const QJsonObject&) {
              Value decks = Value::object();
              for (const QString& name : col.deckNames())
                  decks.insert(name, Value::integer(col.deckId(name).value_or(0)));
              return decks;
          }}},
        {QStringLiteral("createDeck"),
         {{{"deck", true}},
          [&col](const QJsonObject& p) {
              // Returns the id of an existing deck or of the newly created one; non-string names
              // are created under their repr text.
              return Value::integer(col.addDeck(pyStr(p.value(QLatin1String("deck")))));
          }}},
        {QStringLiteral("getDecks"),
         {{{"cards", true}},
          [&col](const QJsonObject& p) {
              // An unknown card has no deck id, and a lookup of no id gives the Default deck.
              QList<std::pair<QString, Value>> groups;
              for (const QJsonValue& card : iterable(p.value(QLatin1String("cards")))) {
                  const auto id = idOf(card);
                  // A card in a deck whose name comes back empty is also filed under "Default".
                  QString deck = id && col.hasCard(*id) ? col.deckOf(*id) : QString();
                  if (deck.isEmpty())
                      deck = QStringLiteral("Default");
                  auto it = std::find_if(groups.begin(), groups.end(),
                                         [&](const auto& g) { return g.first == deck; });
                  if (it == groups.end()) {
                      // Groups keep the order in which decks were first seen. The iterator is
                      // taken again after append because append may reallocate the list.
                      groups.append({deck, Value::array()});
                      it = groups.end() - 1;
                  }
                  // Each card is listed as the value it was given, not as a normalized id.
                  it->second.append(Value::fromJson(card));
              }
              Value result = Value::object();
              for (const auto& [deck, ids] : groups)
                  result.insert(deck, ids);
              return result;
          }}},
        {QStringLiteral("changeDeck"),
         {{{"cards", true}, {"deck", true}},
          [&col](const QJsonObject& p) {
              const QJsonValue deck = p.value(QLatin1String("deck"));
              if (!deck.isString())
                  raise(QStringLiteral("deck name must be a string"));
              // The deck is created before the cards are examined, so it exists even when cards is
              // not a list or names no known card.
              col.addDeck(deck.toString());
              const QJsonArray cards = iterable(p.value(QLatin1String("cards")));
              for (const QJsonValue& card : cards) {
                  if (const auto id = idOf(card))
                      col.setDeck(*id, deck.toString());
              }
              return Value::null();
          }}},
        {QStringLiteral("suspend"),
         {{{"cards", true}, {"suspend", false}},
          [&](const QJsonObject& p) {
              const QJsonValue flag = p.value(QLatin1String("suspend"));
              // A missing flag means suspend; any other value goes through QVariant's bool
              // conversion.
              const bool suspend = flag.isUndefined() ? true : flag.toVariant().toBool();
              return Value::boolean(suspendRoutine(p.value(QLatin1String("cards")), suspend));
          }}},
        {QStringLiteral("unsuspend"),
         {{{"cards", true}},
          [&](const QJsonObject& p) {
              // The add-on calls suspend(cards, False) and drops its result.
              suspendRoutine(p.value(QLatin1String("cards")), false);
              return Value::null();
          }}},
        {QStringLiteral("suspended"),
         {{{"card", true}},
          [&](const QJsonObject& p) {
              // Raises for an unknown card, unlike areSuspended, which answers null for it.
              return Value::boolean(cardState(p.value(QLatin1String("card"))));
          }}},
        {QStringLiteral("areSuspended"),
         {{{"cards", true}},
          [&](const QJsonObject& p) {
              Value result = Value::array();
              for (const QJsonValue& card : iterable(p.value(QLatin1String("cards")))) {
                  const auto id = idOf(card);
                  result.append(id && col.hasCard(*id) ? Value::boolean(col.isSuspended(*id))
                                                       : Value::null());
              }
              return result;
          }}},
        {QStringLiteral("cardsToNotes"),
         {{{"cards", true}},
          [&col](const QJsonObject& p) {
              QList<qint64> notes;
              for (const QJsonValue& card : iterable(p.value(QLatin1String("cards")))) {
                  const auto id = idOf(card);
                  // Unknown cards are skipped, and each note id is listed once.
                  if (const auto c = id ? col.card(*id) : std::nullopt; c && !notes.contains(c->noteId))
                      notes.append(c->noteId);
              }
              // Sorted ascending, so input order and duplicates do not affect the reply.
              std::sort(notes.begin(), notes.end());
              return idList(notes);
          }}},
    };

    try {
        // With a key set, the request must carry exactly that string. Without one, the request's
        // key must be absent or null. requestPermission bypasses the check.
        const bool keyMatches =
            apiKey_ ? (key.isString() && key.toString() == *apiKey_) : key.isNull() || key.isUndefined();
        if (!keyMatches && action != u"requestPermission")
            raise(QStringLiteral("valid api key must be provided"));
        // Checked before the action lookup, so a configured failure wins even for an unsupported
        // name; every "multi" sub-request passes here as well.
        if (failures_ && failures_->contains(action))
            raise(failures_->value(action));
        const auto it = actions.constFind(action);
        if (it == actions.constEnd())
            raise(QStringLiteral("unsupported action"));
        // Binding comes first, so bad params produce Python's TypeError texts and the action never
        // runs.
        bindParams(action, it->signature, params);
        Value result = it->run(params.toObject());
        // Only successful results depend on the version; the error replies below are always
        // enveloped.
        if (version <= 4)
            return result;
        return Value::object()
            .insert(QStringLiteral("result"), result)
            .insert(QStringLiteral("error"), Value::null());
    } catch (const ActionError& e) {
        return Value::object()
            .insert(QStringLiteral("result"), Value::null())
            .insert(QStringLiteral("error"), Value::string(e.message));
    } catch (const SearchError& e) {
        // SearchError comes from the collection's searches and is reported with its own message,
        // like ActionError.
        return Value::object()
            .insert(QStringLiteral("result"), Value::null())
            .insert(QStringLiteral("error"), Value::string(e.message()));
    }
}

} // namespace ankisim
