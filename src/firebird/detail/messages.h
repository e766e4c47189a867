#pragma once
// The message buffers that carry parameter values to Firebird and rows back.
//
// Parameter values go in the type of the value, not necessarily the type the statement describes: the
// description is changed per value (an integer goes as an integer, an exact decimal as its text, a date as
// a date, ...), and Firebird converts to what the statement needs, with its own rules and errors. NULL keeps
// the described type. Text bound to a BLOB parameter, and BLOB values, are written as BLOBs first.

#include <span>
#include <vector>

#include <firebird/Interface.h>

#include "firebird/column.h"
#include "firebird/detail/status.h"
#include "firebird/value.h"

namespace brevant::firebird::detail {

class InputMessage {
 public:
  // Raises DatasetError when the number of values differs from the number of parameters.
  InputMessage(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
               Firebird::IMessageMetadata* described, std::span<const Value> values);
  ~InputMessage();
  InputMessage(const InputMessage&) = delete;
  InputMessage& operator=(const InputMessage&) = delete;

  Firebird::IMessageMetadata* metadata() const { return metadata_; }  // null without parameters
  void* buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

 private:
  Firebird::IMessageMetadata* metadata_ = nullptr;
  std::vector<unsigned char> buffer_;
};

// Where each output value sits in a row buffer, and the description of each.
struct OutputLayout {
  std::vector<Column> columns;  // Firebird's description only; the logical part is filled later
  std::vector<unsigned> offsets;
  std::vector<unsigned> nullOffsets;
  unsigned length = 0;
};

OutputLayout describeOutputs(Status& status, Firebird::IMessageMetadata* metadata);

struct RowContext {
  Status& status;
  Firebird::IAttachment* attachment;
  Firebird::ITransaction* transaction;  // the one BLOB values are read in
  bool trimChar;
};

Row decodeRow(const OutputLayout& layout, const unsigned char* buffer, RowContext& context);

}  // namespace brevant::firebird::detail
