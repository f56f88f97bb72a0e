#pragma once
// Building MP4 boxes byte by byte, for tests that make the files real media
// cannot give: counts that claim more than the bytes behind them.
#include <QByteArray>
#include <QtEndian>

#include <cstdint>

inline QByteArray U32(uint32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}
inline QByteArray U16(uint16_t v) {
  QByteArray b(2, '\0');
  qToBigEndian(v, b.data());
  return b;
}
inline QByteArray Box(const char* type, const QByteArray& payload) {
  return U32(uint32_t(8 + payload.size())) + type + payload;
}
// A full box: version and flags first.
inline QByteArray Full(const char* type, uint32_t versionFlags, const QByteArray& payload) {
  return Box(type, U32(versionFlags) + payload);
}
