#!/usr/bin/python3
"""The reference protobuf runtime as the pb module's peer.

Usage: pb_peer.py REQUEST.json RESPONSE.json

The request names a descriptor set and lists cases, each with "type" and any of:
  "text"  a message in text format: answered with "hex", its deterministic encoding;
  "hex"   bytes from the Lua side: answered with "reencoded" (parsed, unknown fields
          dropped, encoded again deterministically), "equal" (when "text" is given too:
          whether both describe the same message) or "error".
Run it with /usr/bin/python3, which sees Debian's python3-protobuf.
"""

import json
import sys

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory, text_format


def message_class(pool, name):
    descriptor = pool.FindMessageTypeByName(name)
    if hasattr(message_factory, "GetMessageClass"):
        return message_factory.GetMessageClass(descriptor)
    return message_factory.MessageFactory(pool).GetPrototype(descriptor)


def answer(cls, case):
    result = {}
    expected = None
    if "text" in case:
        expected = text_format.Parse(case["text"], cls())
        result["hex"] = expected.SerializeToString(deterministic=True).hex()
    if "hex" in case:
        try:
            got = cls.FromString(bytes.fromhex(case["hex"]))
        except Exception as error:  # the peer refusing bytes is an answer too
            result["error"] = str(error)
            return result
        if expected is not None:
            result["equal"] = got == expected
            if not result["equal"]:
                result["got"] = text_format.MessageToString(got)
        got.DiscardUnknownFields()
        result["reencoded"] = got.SerializeToString(deterministic=True).hex()
    return result


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        request = json.load(f)
    with open(request["descriptor_set"], "rb") as f:
        files = descriptor_pb2.FileDescriptorSet.FromString(f.read())
    pool = descriptor_pool.DescriptorPool()
    for file in files.file:
        pool.Add(file)
    answers = [answer(message_class(pool, case["type"]), case) for case in request["cases"]]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(answers, f)


if __name__ == "__main__":
    main()
