/*
 * Pushes XML through an expat parser piece by piece and hands element starts and ends to the
 * callbacks, names stripped of their prefix. The handlers run inside feed, where a callback's
 * exception or a document type declaration is recorded in the object and stops the parser. feed
 * throws what was recorded once expat has returned.
 */
#include "xml_stream.h"

#include <string>

namespace vorn::thumb {

XmlStream::XmlStream(Start start, End end)
    : parser_(XML_ParserCreate("UTF-8")), start_(std::move(start)), end_(std::move(end)) {
    if (parser_ == nullptr) throw std::bad_alloc();
    // Expat passes this address back to the static handlers, so the object must stay where it is
    // while the parser lives.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &on_start, &on_end);
    XML_SetStartDoctypeDeclHandler(parser_, &on_doctype);
}

XmlStream::~XmlStream() { XML_ParserFree(parser_); }

void XmlStream::on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<XmlStream*>(self);
    // An exception may not unwind through expat's C frames: it is kept and thrown after the
    // parse returns.
    try {
        s->start_(local_name(name), attributes);
    } catch (...) {
        s->failure_ = std::current_exception();
        s->stop();
    }
}

void XmlStream::on_end(void* self, const XML_Char* name) {
    auto* s = static_cast<XmlStream*>(self);
    // The end callback may be left empty; calling an empty std::function would throw.
    if (!s->end_) return;
    try {
        s->end_(local_name(name));
    } catch (...) {
        s->failure_ = std::current_exception();
        s->stop();
    }
}

void XmlStream::on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* s = static_cast<XmlStream*>(self);
    s->doctype_ = true;
    s->stop();
}

void XmlStream::stop() {
    if (stopped_) return;
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
}

void XmlStream::feed(const char* data, std::size_t size, bool last) {
    if (stopped_) {
        // A recorded failure is thrown again on each later feed, while a stop the callback asked
        // for makes feed return quietly.
        if (failure_) std::rethrow_exception(failure_);
        if (doctype_) throw ReadFailure(ErrorKind::document_type);
        return;
    }
    // Expat takes int lengths; the zip reader hands pieces far below that.
    if (XML_Parse(parser_, data, int(size), last) == XML_STATUS_ERROR && !stopped_) {
        // Expat also reports an error for a deliberate stop, so stopped_ keeps that case from
        // being taken for malformed XML.
        throw ReadFailure(ErrorKind::malformed,
                          std::string(part_name) + " line " +
                              std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                              XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    if (failure_) std::rethrow_exception(failure_);
    if (doctype_) throw ReadFailure(ErrorKind::document_type);
}

}  // namespace vorn::thumb
