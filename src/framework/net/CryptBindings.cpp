/*
 * Puts a chosen set of g_crypt's methods into a script table of the same name. The base64
 * functions, the codec's key and the RSA block operations get no entry in it.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/net/Crypt.h"

namespace bindings {

void registerCrypt()
{
    LuaSingletonTable table("g_crypt", g_crypt);
    table.bind("genUUID", &Crypt::genUUID);
    table.bind("setMachineUUID", &Crypt::setMachineUUID);
    table.bind("getMachineUUID", &Crypt::getMachineUUID);
    table.bind("encrypt", &Crypt::encrypt);
    table.bind("decrypt", &Crypt::decrypt);
    table.bind("rsaSetPublicKey", &Crypt::rsaSetPublicKey);
    table.bind("rsaSetPrivateKey", &Crypt::rsaSetPrivateKey);
    table.bind("rsaGetSize", &Crypt::rsaGetSize);
    table.bind("crc32", &Crypt::crc32);
    table.bind("sha256", &Crypt::sha256);
}

}
