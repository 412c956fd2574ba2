// Loading and saving XML item trees as files.
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"

void EkXmlItem::LoadFile(const EkString& path) {
  EkStdFileStream file(path, EkFileRead);
  Parse(file);
  file.Close();
}

void EkXmlItem::LoadZLibFile(const EkString& path) {
  EkStdFileStream file(path, EkFileRead);
  LoadZLib(file);
  file.Close();
}

void EkXmlItem::SaveFile(const EkString& path, bool compact, const EkString& encoding) const {
  EkStdFileStream file(path, EkFileWrite | EkFileCreate);
  Write(file, compact, encoding);
  file.Close();
}

void EkXmlItem::SaveZLibFile(const EkString& path, const EkString& encoding) const {
  EkStdFileStream file(path, EkFileWrite | EkFileCreate);
  SaveZLib(file, encoding);
  file.Close();
}
