/*
 * Cuts a stream of bytes into UTF-8 characters and lines in one pass. TextDecoder hands each byte
 * to Utf8Decoder and LineCounter and merges their answers into one Step. Progress is kept in
 * members, so the bytes must come in file order, one call each. Once the end mark has been taken,
 * further bytes reach neither helper.
 */
#include "text/text_decoder.h"

namespace grammatikus {

Utf8Decoder::Step Utf8Decoder::take(unsigned char byte)
{
    Step step;
    if (needed_ > 0) {
        if (byte >= lowest_ && byte <= highest_) {
            value_ = (value_ << 6) | static_cast<char32_t>(byte & 0x3F);
            // Only the second byte of a sequence can have a narrowed range; a later one takes 80
            // to BF.
            lowest_ = 0x80;
            highest_ = 0xBF;
            if (--needed_ == 0) step.character = value_;
            return step;
        }
        // The sequence is dropped and the byte goes on to lead(): E2 41 gives broken and the
        // character 41 in one step.
        needed_ = 0;
        step.broken = true;
    }
    lead(byte, step);
    return step;
}

// The second byte's range shuts out overlong forms, surrogates and what lies
// past U+10FFFF, so no value needs checking once it is complete.
void Utf8Decoder::lead(unsigned char byte, Step& step)
{
    if (byte < 0x80) {
        step.character = byte;
        return;
    }
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        value_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        value_ = byte & 0x0F;
        if (byte == 0xE0) lowest_ = 0xA0;
        if (byte == 0xED) highest_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        value_ = byte & 0x07;
        if (byte == 0xF0) lowest_ = 0x90;
        if (byte == 0xF4) highest_ = 0x8F;
    } else {
        step.broken = true;
    }
}

bool Utf8Decoder::finish()
{
    const bool cutShort = needed_ > 0;
    needed_ = 0;
    return cutShort;
}

LineCounter::End LineCounter::take(unsigned char byte)
{
    End end = End::None;
    if (byte == textcode::carriageReturn) {
        end = End::CarriageReturn;
    } else if (byte == textcode::lineFeed && previous_ != textcode::carriageReturn) {
        end = End::LoneLineFeed;
    }
    if (byte != textcode::nul) previous_ = byte;
    if (end != End::None) ++line_;
    return end;
}

TextDecoder::Step TextDecoder::take(unsigned char byte)
{
    Step step;
    // Read before lines_ takes the byte, so a CR belongs to the line it ends.
    step.line = lines_.line();
    if (ended_) {
        step.pastEnd = true;
        return step;
    }
    const Utf8Decoder::Step decoded = utf8_.take(byte);
    step.broken = decoded.broken;
    ++bytes_;
    // Only as the file's first three bytes is it the mark.
    if (decoded.character == kByteOrderMark && bytes_ == 3) {
        byteOrderMark_ = step.byteOrderMark = true;
    } else {
        step.character = decoded.character;
    }
    step.lineEnd = lines_.take(byte);
    if (byte == textcode::endMark) {
        step.endMark = true;
        ended_ = true;
    }
    return step;
}

bool TextDecoder::finish()
{
    ended_ = true;
    return utf8_.finish();
}

std::string_view beforeEndMark(std::string_view bytes)
{
    // Without a mark find() gives npos, and substr() cuts that down to the whole text.
    return bytes.substr(0, bytes.find(static_cast<char>(textcode::endMark)));
}

}  // namespace grammatikus
