// Text as a JSON string, for the command-line modes that print JSON Lines.
#pragma once

#include <QString>

#include <cstdio>
#include <string>

inline void AppendJsonString(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  out += '"';
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}
