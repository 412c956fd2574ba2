// Loading and saving XML item trees as files.
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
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

// Saved whole or not at all: the document is made in memory and replaces the
// file in one step.
void EkXmlItem::SaveFile(const EkString& path, bool compact, const EkString& encoding) const {
  EkMemoryStream document;
  Write(document, compact, encoding);
  EkWriteFileReplacing(path, document.Data(), document.Size());
}

void EkXmlItem::SaveZLibFile(const EkString& path, const EkString& encoding) const {
  EkMemoryStream document;
  SaveZLib(document, encoding);
  EkWriteFileReplacing(path, document.Data(), document.Size());
}
