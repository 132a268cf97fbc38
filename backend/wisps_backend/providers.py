"""Which provider serves a wisp's model."""
import re

# Model names that say which cloud provider serves them. A wisp keeps the provider it was created
# with when only its model is changed later, so the name decides: a local model is never asked
# under a cloud model's name, and a cloud model never falls to the local server.
_CLOUD_PREFIXES = (
    ("nanogpt/", "nanogpt"), ("venice/", "venice"), ("openrouter/", "openrouter"), ("gpt-", "openai"),
    ("chatgpt-", "openai"), ("claude-", "anthropic"), ("gemini-", "google"), ("grok-", "xai"),
    ("sonar", "perplexity"), ("deepseek-", "deepseek"),
)
_VENICE_NAMES = frozenset((
    "venice-uncensored", "llama-3.3-70b", "qwen3-235b-a22b-instruct-2507", "qwen3-4b", "mistral-31-24b",
    "claude-opus-46", "claude-sonnet-46", "openai-gpt-54", "qwen3.5-35b-a3b", "glm-5", "minimax-m25",
    "grok-41-fast",
))
_OPENAI_REASONING = re.compile(r"o[1-9](-[a-z0-9-]+)?")


def provider_of(wisp):
    """The provider that serves the wisp's model: "ollama" for a local model (a tagged name such
    as "llama3.2:3b" always is), else the cloud provider its name belongs to, else the provider
    the wisp was created with."""
    model = wisp["ai_model"] or ""
    if ":" in model:
        return "ollama"
    if model in _VENICE_NAMES:
        return "venice"
    if _OPENAI_REASONING.fullmatch(model):
        return "openai"
    for prefix, provider in _CLOUD_PREFIXES:
        if model.startswith(prefix):
            return provider
    return wisp["ai_provider"] or "ollama"
