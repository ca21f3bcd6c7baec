-- EncryptTool from scripts: byte arrays travel as Lua strings (zero bytes included).
require("testlib")

local E = EncryptTool

local function hex(s)
    return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function scratch(name)
    local folder = Application.persistentDataPath .. "/lua-encrypt-test"
    FileTool.CheckFolder(folder, true)
    return folder .. "/" .. name
end

test("only the script-visible members are bound", function()
    eq(E.Encrypt, nil)
    eq(E.GenerateStreamMD5, nil)
    for _, name in ipairs({ "EncodingConvert", "ToUtf8Bytes", "FromUtf8Bytes", "ToBase64", "FromBase64",
        "ToUriString", "FromeUriString", "EncryptString", "DecryptString", "EncryptPath", "DecryptPath",
        "GenerateBytesMD5", "GenerateStringMD5", "GenerateFileMD5", "TeaEncrypt", "TeaDecrypt", "IP2Long",
        "Long2IP" }) do
        eq(type(E[name]), "function", name)
    end
end)

test("MD5 digests of strings, bytes and files", function()
    eq(E.GenerateStringMD5(""), "d41d8cd98f00b204e9800998ecf8427e")
    eq(E.GenerateStringMD5("abc"), "900150983cd24fb0d6963f7d28e17f72")
    eq(E.GenerateStringMD5("中"), "aed1dfbc31703955e64806b799b67645", "digested as UTF-8")
    eq(E.GenerateBytesMD5("\0\1"), "441077cc9e57554dd476bdfb8b8b8102", "zero bytes are bytes")
    local path = scratch("digest.bin")
    local f = assert(io.open(path, "wb"))
    f:write("abc")
    f:close()
    eq(E.GenerateFileMD5(path), "900150983cd24fb0d6963f7d28e17f72")
    eq(E.GenerateFileMD5(path .. ".missing"), "", "a file that cannot be read gives the empty text")
    os.remove(path)
end)

test("TEA enciphers whole blocks and XORs the rest", function()
    local zeros = string.rep("\0", 8)
    local zeroKey = string.rep("\0", 16)
    local enciphered = E.TeaEncrypt(zeros, zeroKey)
    eq(hex(enciphered), "a889f798182d8083")
    eq(E.TeaDecrypt(enciphered, zeroKey), zeros)
    eq(E.TeaEncrypt(zeros, "\0"), enciphered, "short keys are padded with zeros")
    eq(E.TeaEncrypt("abcdefgh", ""), "abcdefgh", "an empty key is refused (logged) and changes nothing")
    local key = "0123456789abcdef"
    local text = "veldor!!abc"
    eq(hex(E.TeaEncrypt(text, key)), "661385cd239d9586ff551a")
    eq(E.TeaDecrypt(E.TeaEncrypt(text, key), key), text)
    for _, k in ipairs({ "k", key, key .. "ignored" }) do
        eq(hex(E.TeaEncrypt("abc", k)), "ff551a", "a short input is only XORed with 9E 37 79, whatever the key")
    end
    eq(E.TeaEncrypt(text, key .. "ignored"), E.TeaEncrypt(text, key), "bytes after the 16th are ignored")
    eq(#E.TeaEncrypt(string.rep("x", 13), key), 13, "the length never changes")
    eq(E.TeaEncrypt("", key), "")
end)

test("IPv4 texts", function()
    local cases = {
        { "1.2.3.4", true, "16909060" }, { "1.2.3.4", false, "67305985" },
        { "255.255.255.255", true, "4294967295" }, { "0.0.0.0", false, "0" },
    }
    for _, c in ipairs(cases) do
        eq(E.IP2Long(c[1], c[2]), c[3], c[1])
        eq(E.Long2IP(c[3], c[2]), c[1], c[3])
    end
    eq(E.Long2IP("16909060", false), "4.3.2.1")
    eq(E.Long2IP("-1", true), "255.255.255.255", "the low 32 bits")
    eq(E.IP2Long("1.2.3", true), "", "malformed input")
    raises(function() E.Long2IP(16909060, true) end, "string expected")
end)

test("Base64 and URI escaping", function()
    eq(E.ToBase64("中文"), "5Lit5paH")
    eq(E.FromBase64("5Lit5paH"), "中文")
    eq(E.FromBase64("!!!"), "", "bad Base64")
    eq(E.ToUriString("a b/c?d", false), "a%20b%2Fc%3Fd")
    eq(E.ToUriString("a b/c?d", true), "a%20b/c?d")
    eq(E.ToUriString("中", false), "%E4%B8%AD")
    eq(E.FromeUriString("a%20b%2fc+%zz"), "a b/c+%zz")
end)

test("text and path scrambling", function()
    local key = "protect"
    local scrambled = E.EncryptString("assets/res_local_hash", key)
    expect(scrambled ~= "" and scrambled ~= "assets/res_local_hash")
    eq(E.DecryptString(scrambled, key), "assets/res_local_hash")
    local path = E.EncryptPath("assets/ui/login.unity3d", key)
    expect(not path:find("/", 1, true), path)
    eq(E.DecryptPath(path, key), "assets/ui/login.unity3d")
    eq(E.DecryptString("not base64!", key), "")
end)

test("encodings", function()
    eq(E.ToUtf8Bytes("é"), "\195\169")
    eq(E.FromUtf8Bytes("\255"), "\239\191\189", "invalid UTF-8 becomes U+FFFD")
    local gbk = E.EncodingConvert("中", 65001, 936)
    eq(hex(gbk), "d6d0")
    eq(E.EncodingConvert(gbk, 936, 65001), "中")
    eq(E.EncodingConvert("abc", 65001, 12345), "abc", "an unknown code page gives the source back")
end)

test("fixed-width words", function()
    eq(E.ReadFixedUInt32("\1\2\3\4\5", 1, 5), 0x02030405)
    eq(E.ReadFixedUInt32("\1\2\3\4\5", 1, 3), 0x02030000, "positions at or beyond length read 0")
    eq(hex(E.WriteFixedUInt32(0x01020304, string.rep("\0", 5), 1, 5)), "0001020304")
    eq(hex(E.WriteFixedUInt32(0x01020304, string.rep("\0", 5), 1, 3)), "0001020000")
end)

done()
