"""The owner key a standard wallet derives from its seed phrase: the phrase checked against the
BIP39 English word list and its checksum (Debian's python3-mnemonic), the seed from it, and the
BIP32 private key at the wallet's first receiving address, m/44'/145'/0'/0/0."""
import hashlib
import hmac

from . import keys, system_packages

HARDENED = 0x80000000
RECEIVING_PATH = (44 | HARDENED, 145 | HARDENED, 0 | HARDENED, 0, 0)
WORD_COUNTS = (12, 15, 18, 21, 24)


class PhraseError(ValueError):
    """Why a phrase is not a seed phrase; the message names no word of it."""


def _words():
    return system_packages.load("mnemonic").Mnemonic("english")


def normalise(phrase):
    """The phrase as wallets read it: lower case, one space between words."""
    return " ".join(phrase.lower().split())


def check_phrase(phrase):
    """The normalised phrase; PhraseError for a wrong word count, an unknown word or a bad checksum."""
    text = normalise(phrase)
    words = text.split(" ")
    if len(words) not in WORD_COUNTS:
        raise PhraseError("A seed phrase has 12, 15, 18, 21 or 24 words")
    english = _words()
    known = set(english.wordlist)
    for n, word in enumerate(words, 1):
        if word not in known:
            raise PhraseError("Word %d of the seed phrase is not on the BIP39 English word list" % n)
    if not english.check(text):
        raise PhraseError("The seed phrase's checksum is wrong: a word is mistyped or out of order")
    return text


def seed(phrase, passphrase=""):
    """The 64-byte BIP39 seed of a checked phrase."""
    return _words().to_seed(check_phrase(phrase), passphrase)


def master(seed_bytes):
    """(secret, chain code) of the BIP32 master key."""
    out = hmac.new(b"Bitcoin seed", seed_bytes, hashlib.sha512).digest()
    if not keys.valid_secret(out[:32]):
        raise ValueError("this seed gives no valid master key")
    return out[:32], out[32:]


def child(secret, chain_code, index):
    """(secret, chain code) of a child key by private derivation."""
    if index & HARDENED:
        data = b"\0" + secret + index.to_bytes(4, "big")
    else:
        data = keys.public_key(secret) + index.to_bytes(4, "big")
    out = hmac.new(chain_code, data, hashlib.sha512).digest()
    tweak = int.from_bytes(out[:32], "big")
    number = (tweak + int.from_bytes(secret, "big")) % keys.N
    if tweak >= keys.N or number == 0:
        # Odds of about 1 in 2^127: the standard says to skip to the next index.
        raise ValueError("this index gives no valid key")
    return number.to_bytes(32, "big"), out[32:]


def derive(seed_bytes, path):
    secret, chain_code = master(seed_bytes)
    for index in path:
        secret, chain_code = child(secret, chain_code, index)
    return secret, chain_code


def owner_secret(phrase):
    """The secret key of the first receiving address of the phrase's wallet."""
    return derive(seed(phrase), RECEIVING_PATH)[0]
