/*
 * Round-trips every request form between encodeRequest and parseRequest, checks how connect
 * properties are looked up, and feeds malformed requests that must each fail on their own. The
 * helper one turns a text into a single JsonValue through readMessages, so each parse sees a
 * message as the stream reader delivers it. A failed parse carries a WireErrorKind and a Recovery,
 * and every bad case here expects SkipMessage, so one broken request never ends reading of the
 * requests after it.
 */
#include "datasnap/wire/requests.h"

#include <gtest/gtest.h>

#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::bytesOf;

// Records a failure unless the text holds exactly one message; with none it returns an empty
// JsonValue so the caller's parse fails instead of indexing an empty vector.
JsonValue one(std::string_view text) {
  const auto messages = testing::readMessages(bytesOf(text), testing::wholeStream());
  EXPECT_EQ(messages.size(), 1u) << text;
  return messages.empty() ? JsonValue() : messages[0];
}

TEST(Requests, EveryVerbWritesAndReadsBack) {
  // The second parameter carries the LiteralValue flag and a value; it is written as flags 512
  // followed by the value 7 as a tenth element, while a parameter without a value stops at nine.
  const std::vector<ParameterInfo> parameters = {
      {DbxType::WideString, 0, ParameterDirection::In, 0, 0, u"A", 0, 0, 0, std::nullopt},
      {DbxType::Int32, 0, ParameterDirection::In, 0, 0, u"B", 0, 0, dbx_parameter_flag::LiteralValue,
       JsonValue::integer(7)},
  };
  struct Case {
    Request request;
    const char* text;
  };
  // Each case must encode to exactly its text and parse back to an equal Request. Optional
  // trailing params are dropped when empty: reader_close without its second value, more_blob
  // without its last two, and an execute with no data writes only its handle. The connect case
  // writes é as the single byte E9, not as UTF-8.
  const Case cases[] = {
      {ConnectRequest{{{u"DriverName", u"DataSnap"}, {u"DSAuthenticationUser", u"Jos\u00e9"}}},
       "{\"method\":\"connect\",\"params\":[{\"DriverName\":\"DataSnap\",\"DSAuthenticationUser\":\"Jos\xe9\"}]}"},
      {DisconnectRequest{0}, R"({"method":"disconnect","params":[0]})"},
      {PrepareRequest{-1, false, u"DataSnap.ServerMethod", u"TServerMethods1.AS_GetProviderNames:", std::nullopt},
       R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TServerMethods1.AS_GetProviderNames:"]})"},
      {PrepareRequest{3, true, u"DataSnap.ServerMethod", u"X.Y", parameters},
       R"({"method":"prepare","params":[3,true,"DataSnap.ServerMethod","X.Y",{"parameters":[2,[26,0,1,0,0,"A",0,0,0],[6,0,1,0,0,"B",0,0,512,7]]}]})"},
      {ExecutePreparedRequest{1, {std::nullopt, bytesOf("#abc\xc0"), {}}},
       "{\"method\":\"execute\",\"params\":[{\"handle\":[1]},{\"data\":[5,#abc\xc0]}]}"},
      {ExecutePreparedRequest{6, {}}, R"({"method":"execute","params":[{"handle":[6]}]})"},
      {ExecutePreparedRequest{2, {parameters, bytesOf("!a"), {one(R"({"x":[1]})")}}},
       R"({"method":"execute","params":[{"handle":[2]},{"parameters":[2,[26,0,1,0,0,"A",0,0,0],[6,0,1,0,0,"B",0,0,512,7]]},{"data":[2,!a]},{"table":{"x":[1]}}]})"},
      {ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}},
       R"({"method":"execute","params":[{"fields":[-1,false,"Dbx.MetaData","GetDatabase"]}]})"},
      {CommandCloseRequest{4}, R"({"method":"command_close","params":[4]})"},
      {ReaderCloseRequest{1, 0}, R"({"method":"reader_close","params":[1,0]})"},
      {ReaderCloseRequest{1, std::nullopt}, R"({"method":"reader_close","params":[1]})"},
      {NextRequest{1, 20, 0}, R"({"method":"next","params":[1,20,0]})"},
      {MoreBlobRequest{1, 1, 0, 7, true, 0}, R"({"method":"more_blob","params":[1,1,0,7,true,0]})"},
      {MoreBlobRequest{1, 2, 0, 7, std::nullopt, std::nullopt}, R"({"method":"more_blob","params":[1,2,0,7]})"},
      {NextResultRequest{1}, R"({"method":"next_result","params":[1]})"},
      {TxBeginRequest{2}, R"({"method":"txbegin","params":[2]})"},
      {TxEndRequest{true, 0}, R"({"method":"txend","params":[true,0]})"},
      {VendorPropertyRequest{u"ProductName"}, R"({"method":"vendor_property","params":["ProductName"]})"},
      {InvocationMetadata{RawBlock{2, bytesOf("{}"), true, false}}, R"({"metadata":[2,{}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeRequest(c.request), bytesOf(c.text));
    const auto parsed = parseRequest(one(c.text));
    ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
    EXPECT_EQ(*parsed, c.request);
  }
}

// Property names match without regard to letter case and the first occurrence wins, so the later
// DSAuthenticationUser is ignored; a missing property reads as an empty string.
TEST(Requests, ConnectPropertiesIgnoreLetterCaseAndTheFirstWins) {
  const auto parsed =
      parseRequest(one(R"({"method":"connect","params":[{"dsauthenticationUSER":"ana","DSAuthenticationUser":"bob"}]})"));
  ASSERT_TRUE(parsed.ok());
  const auto& connect = std::get<ConnectRequest>(*parsed);
  EXPECT_EQ(connect.property(u"DSAuthenticationUser"), u"ana");
  EXPECT_EQ(connect.property(u"DSAuthenticationPassword"), u"");
}

// Verbs match exactly and with case, so Prepare and a verb with a trailing byte are UnknownVerb; a
// message with no method key is NotARequest. A handle given as a string, a fraction or too large a
// number, a parameter count that disagrees with its list, a non-string connect value, a
// non-boolean txend flag, a wrong params shape or too few params are MalformedMessage.
TEST(Requests, BadRequestsFailOnlyThemselves) {
  struct Case {
    const char* text;
    WireErrorKind kind;
  };
  const Case cases[] = {
      {R"({"method":"frobnicate","params":[]})", WireErrorKind::UnknownVerb},
      {R"({"method":"Prepare","params":[-1,false,"a","b"]})", WireErrorKind::UnknownVerb},
      {"{\"method\":\"connect\xe9\",\"params\":[]}", WireErrorKind::UnknownVerb},
      {R"({"result":[0]})", WireErrorKind::NotARequest},
      {R"({})", WireErrorKind::NotARequest},
      {R"({"method":1,"params":[]})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare"})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":{}})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod"]})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":["-1",false,"a","b"]})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":[1.5,false,"a","b"]})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":[99999999999999999999,false,"a","b"]})", WireErrorKind::MalformedMessage},
      {R"({"method":"prepare","params":[-1,false,"a","b",{"parameters":[3,[26,0,1,0,0,"A",0,0,0]]}]})",
       WireErrorKind::MalformedMessage},
      {R"({"method":"connect","params":[{"User":1}]})", WireErrorKind::MalformedMessage},
      {R"({"method":"connect","params":[]})", WireErrorKind::MalformedMessage},
      {R"({"method":"execute","params":[]})", WireErrorKind::MalformedMessage},
      {R"({"method":"execute","params":[{"handle":[]}]})", WireErrorKind::MalformedMessage},
      {R"({"method":"execute","params":[{"handle":[1]},{"data":"x"}]})", WireErrorKind::MalformedMessage},
      {R"({"method":"execute","params":[{"handle":[1]},{"bogus":1}]})", WireErrorKind::MalformedMessage},
      {R"({"method":"execute","params":[{"fields":[-1,false,"Dbx.MetaData"]}]})", WireErrorKind::MalformedMessage},
      {R"({"method":"command_close","params":[]})", WireErrorKind::MalformedMessage},
      {R"({"method":"txend","params":[1,0]})", WireErrorKind::MalformedMessage},
      {R"({"method":"more_blob","params":[1,1,0]})", WireErrorKind::MalformedMessage},
      {R"({"metadata":"x"})", WireErrorKind::MalformedMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseRequest(one(c.text));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, c.kind) << parsed.error().detail;
    EXPECT_EQ(parsed.error().recovery, Recovery::SkipMessage);
  }
}

}  // namespace
}  // namespace brevant::datasnap
