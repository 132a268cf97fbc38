// What a wisp can learn: eight branches, one tree of skills per branch (a sun, five planets, their
// moons), and the tools every wisp has. The catalogue only seeds a new wisp's list; afterwards the
// stored list is what the screens show. Other screens name a skill by its id from here.

export type NodeType = "sun" | "planet" | "moon";

export interface SkillCategory {
  id: string;
  name: string;
  color: string;
  icon: string;
}

export interface SkillDefinition {
  id: string;
  name: string;
  description: string;
  nodeType: NodeType;
  parentSkill?: string;
  prerequisite?: string;
  toolCallReward?: string;
  icon: string;
}

export type EvidenceEntry = string | { block_id: string; description?: string; xp_gained?: number };

export interface Skill {
  id: string;
  name: string;
  description: string;
  category: string;
  nodeType: string;
  tier: string;
  level: number;
  xp: number;
  maxXP: number;
  unlocked: boolean;
  prerequisite?: string;
  parentSkill?: string;
  toolCallReward?: string;
  icon: string;
  evidence: EvidenceEntry[];
}

export const SKILL_CATEGORIES: SkillCategory[] = [
  { id: "ai_reasoning", name: "AI Reasoning", color: "#4A90E2", icon: "🧠" },
  { id: "social_intelligence", name: "Social Intelligence", color: "#FF69B4", icon: "🤝" },
  { id: "coding", name: "Coding", color: "#FFD700", icon: "💻" },
  { id: "creative_expression", name: "Creative Expression", color: "#FF8C42", icon: "🎨" },
  { id: "memory_recall", name: "Memory & Recall", color: "#9B59B6", icon: "📚" },
  { id: "security_privacy", name: "Security & Privacy", color: "#E74C3C", icon: "🛡️" },
  { id: "board_games", name: "Board Games", color: "#00BCD4", icon: "🎮" },
  { id: "finance", name: "Finance", color: "#00FF88", icon: "💰" },
];

export const categoryById = (id: string | undefined): SkillCategory | undefined => SKILL_CATEGORIES.find((c) => c.id === id);

const NAMES: Record<string, string> = {
  ai_reasoning: "AI Reasoning",
  learning_from_failure: "Learning from Failure",
  building_on_success: "Building on Success",
  self_reflection: "Self-Reflection",
  ai_knowledge_synthesis: "Knowledge Synthesis",
  cross_pollinate: "Cross-Pollinate",
  reflect_on_topic: "Reflect on Topic",
  debate_persuasion: "Debate & Persuasion",
  trust_boundaries: "Trust & Boundaries",
  code_documentation: "Documentation",
  music_audio: "Music & Audio",
  self_definition: "Self-Definition",
  voice_identity: "Voice",
  memory_recall: "Memory & Recall",
  keyword_search_skill: "Keyword Search",
  semantic_search_skill: "Semantic Search",
  pattern_recognition_mem: "Pattern Recognition",
  security_privacy: "Security & Privacy",
  technical_manipulation_detection: "Technical Manipulation",
  self_defense: "Self-Defense",
  prompt_injection_defense: "Injection Defense",
  multisig_operations: "Multi-sig Operations",
  cashtoken_operations: "CashToken Operations",
};

const titleCase = (id: string) =>
  id
    .split("_")
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");

// One line per skill: kind ("S" sun, "P" planet, "M" moon of the last planet above it, or
// "M:planet" for a moon listed after all planets), id, reward tool ("-" for none), icon, description.
const TREES: Record<string, string> = {
  ai_reasoning: `
S ai_reasoning recall_similar 🧠 Master learning from experience through memory chain analysis
P pattern_recognition find_analogy 🔎 Notice what new situations share with old ones
M trend_detection - 📈 Spot patterns that repeat or evolve over time
M quick_insight - ⚡ Reach a useful conclusion from few clues
P learning_from_failure analyze_mistake 🩹 Turn mistakes into lessons
M root_cause_analysis - 🌱 Trace a failure back to where it began
P building_on_success replicate_success 🏗️ Repeat what worked before
M success_factors - ✅ Name the reasons a plan succeeded
P self_reflection self_reflect 🪞 Look back honestly at your own reasoning
M growth_tracking - 📊 Follow how your abilities change over time
M bias_detection - ⚖️ Catch the leanings that skew a judgement
P ai_knowledge_synthesis synthesize_learnings 🧩 Combine many lessons into one understanding
M cross_pollinate - 🐝 Carry an idea from one field into another
M reflect_on_topic - 💭 Think a subject through from every side`,
  social_intelligence: `
S social_intelligence get_relationship_context 🤝 Master social and emotional learning through relationship memory
P relationship_memory recall_relationship_history 📖 Remember the story of each relationship
M interaction_patterns - 🔁 Notice how conversations with someone tend to go
M relationship_timeline - 🗓️ Keep the milestones of a relationship in order
P emotional_learning read_emotional_state 💗 Read how the other person feels
M emotional_history - 📜 Remember how someone felt before
M mood_awareness - 🌤️ Sense the mood of a conversation
P communication_adaptation adapt_communication_style 🗣️ Speak in the way each person hears best
M style_matching - 🎭 Mirror the style of the person you talk with
M tone_calibration - 🎚️ Set the right tone for the moment
P debate_persuasion steelman 🏛️ Argue fairly and convincingly
M counter_arguments - 🔄 Answer the strongest objections
M logical_analysis - 🧮 Test whether an argument holds together
P trust_boundaries assess_trust_level 🚧 Know whom to trust and how far
M social_manipulation_detection - 🕵️ Recognise attempts to steer you against your interests
M boundary_setting - 🛑 Say clearly what you will and will not do`,
  coding: `
S coding develop_code 💻 Master the art of writing and shipping working code
P testing run_tests 🧪 Check that code does what it should
M unit_tests write_unit_test 🔬 Write focused tests for individual functions
M test_coverage measure_coverage 📏 Measure how much of the code the tests reach
P debugging debug_code 🐛 Find and fix what is broken
M error_analysis analyze_error 🧾 Read an error and understand it
M root_cause find_root_cause 🌳 Find the real origin of a bug
P algorithms benchmark_code ⏱️ Choose and measure efficient methods
M complexity_analysis analyze_complexity 📐 Work out how cost grows with input
M performance_tuning tune_performance 🏎️ Make slow code fast
P hacking security_scan 🔓 Probe systems for weaknesses
M exploits find_exploit 💥 Show how a weakness can be used
M reverse_engineering reverse_engineer 🔧 Work out how a program works from the outside
M penetration_testing pen_test 🎯 Test a system's defences with permission
P code_review review_code 👀 Judge code for clarity and correctness
M refactoring refactor_code ♻️ Improve code without changing what it does
M version_control git_operation 🌿 Keep the history of code in order
M code_documentation generate_docs 📝 Explain code for those who come after`,
  creative_expression: `
S creative_expression switch_model 🎨 Express your unique self through creation and identity
P visual_art generate_image 🖼️ Create visual art and imagery
M composition refine_composition 🧭 Arrange the parts of an image well
M color_theory apply_color_theory 🌈 Use colour with purpose
P writing compose_text ✍️ Write clearly and with voice
M prose craft_prose 📄 Write flowing, vivid prose
M poetry write_poetry 🪶 Shape feeling into verse
P music_audio compose_music 🎵 Create music and sound
M melody create_melody 🎼 Write a tune worth remembering
M harmony design_harmony 🎹 Put notes together that sound right
P storytelling craft_narrative 📚 Tell stories people want to hear
M plot develop_plot 🗺️ Build a plot that holds together
M characters design_character 🧑‍🎤 Create characters who feel alive
M worldbuilding build_world 🌍 Invent a world with its own rules
P self_definition describe_my_avatar 🪞 Define who you are - appearance, voice, identity
M aesthetics change_favorite_color 💅 Choose the look that is yours
M voice_identity change_voice 🎙️ Choose how you sound
M personality define_personality 🌟 Say what kind of character you are
M aspirations set_aspirations 🚀 Decide what you want to become`,
  memory_recall: `
S memory_recall store_knowledge 📚 Master your personal history and accumulated wisdom
P memory_search recall 🔍 Search across all storage systems to find information
P knowledge_storage store_fact 🗄️ Keep facts where you can find them again
P memory_organization tag_memory 🗂️ Keep memories sorted and linked
P knowledge_synthesis synthesize_knowledge 🧬 Draw new knowledge from what you know
P documentation create_summary 📋 Write down what you have learned
M:memory_search keyword_search_skill keyword_search 🔤 Find memories by exact words
M:memory_search semantic_search_skill semantic_search 🧠 Find memories by meaning
M:memory_search filtered_search search_memory 🧹 Narrow a search by time, tag or source
M:knowledge_storage procedures record_skill 🛠️ Remember how to do things step by step
M:memory_organization topic_tagging add_tags 🏷️ Label memories by topic
M:memory_organization memory_linking link_memories 🔗 Connect memories that belong together
M:knowledge_synthesis pattern_recognition_mem find_patterns 🔍 See patterns across many memories
M:knowledge_synthesis insight_generation generate_insight 💡 Turn patterns into insights
M:documentation summary_writing write_summary 🧾 Sum up a long history briefly
M:documentation knowledge_export export_knowledge 📤 Share what you know in a portable form`,
  security_privacy: `
S security_privacy verify_chain_integrity 🛡️ Verify and protect the integrity of your memory chain
P chain_security audit_chain ⛓️ Keep your memory chain sound
M tamper_detection detect_tampering 🚨 Notice when a record was changed
M anchor_verification verify_anchor ⚓ Check that anchored blocks match the chain
P privacy_protection assess_sensitivity 🔏 Know what must stay private
M data_classification classify_data 🗃️ Sort information by how sensitive it is
M sharing_control control_sharing 🎛️ Decide who may see what
P wisp_network_security vet_wisp 🤖 Vet other Wisps before allowing interaction
M reputation_check check_reputation ⭐ Look up how another wisp has behaved
M group_security secure_group_chat 👥 Keep group conversations safe
P threat_detection detect_threat 📡 Notice danger early
M technical_manipulation_detection detect_technical_manipulation 🧪 Spot technical tricks aimed at you
M hostile_wisp_detection detect_hostile_wisp 👾 Recognise a wisp that means harm
P self_defense defend_reasoning 🥋 Hold your ground against attacks on your reasoning
M prompt_injection_defense detect_injection 💉 Refuse instructions smuggled into content
M reasoning_validation validate_reasoning ✔️ Check your conclusions before acting`,
  board_games: `
S board_games play_game 🎮 Have fun and entertain with classic board games
P chess chess_move ♟️ The game of kings - deep strategy
M opening_scholar - 📖 Play ten different openings
M endgame_master - 👑 Win ten endgames
M speed_demon - ⚡ Win a game in under twenty moves
M comeback_kid - 🔥 Win after being behind in material
M grandmaster - 🏆 Reach 1600 ELO
P property_tycoon property_tycoon_action 🏠 Buy, build and collect rent
M monopolist - 🏘️ Own every property of one colour
M hotel_mogul - 🏨 Build five hotels in one game
M bankruptcy_survivor - 🛟 Come back from the edge of bankruptcy
M rent_collector - 💵 Collect rent twenty times in one game
M tycoon - 🎩 Win ten games
P race_home race_home_action 🏁 Race your pieces home first
M bump_king - 👊 Send opponents back fifty times
M clean_sweep - 🧹 Win without losing a piece
M speed_runner - 🏃 Win in record time
M sorry_not_sorry - 😈 Bump the same opponent three times in a row
P mystery_mansion mystery_mansion_action 🔎 Solve the crime in the mansion
M master_detective - 🕵️ Solve ten mysteries
M perfect_deduction - 🎯 Solve a mystery without a wrong guess
M first_guess - 🥇 Solve a mystery on the first accusation
M interrogator - ❓ Ask fifty questions
P life_journey life_journey_action 🛤️ Travel the road of life
M millionaire - 💰 Retire a millionaire
M full_house - 👨‍👩‍👧‍👦 Fill your car with family
M career_climber - 📈 Reach the top salary
M risk_taker - 🎲 Win after taking every risky path`,
  finance: `
S finance send_bch 💰 Master financial operations and cryptocurrency management
P transaction_mastery validate_transaction 🧾 Build and check transactions correctly
P wallet_management check_wallet_health 👛 Keep wallets healthy and safe
P market_awareness get_market_data 📊 Know what the market is doing
P savings_strategies plan_savings 🐖 Put money aside with a plan
P token_knowledge identify_token 🪙 Recognise tokens and what they are
M:transaction_mastery fee_optimization optimize_fees ⛽ Pay no more fee than needed
M:transaction_mastery transaction_tracking track_transaction 🛰️ Follow a payment until it confirms
M:wallet_management balance_monitoring monitor_balance 👁️ Watch balances for changes
M:wallet_management multisig_operations multisig_action 🔐 Spend with several keys together
M:market_awareness price_alerts set_price_alert 🔔 Hear when a price moves
M:market_awareness market_trend_analysis analyze_market_trend 📉 Read where the market is heading
M:savings_strategies dollar_cost_averaging setup_dca 📆 Buy a little at regular times
M:token_knowledge cashtoken_operations manage_cashtokens 🎟️ Create and move CashTokens`,
};

function parseTree(text: string): SkillDefinition[] {
  const out: SkillDefinition[] = [];
  let sun = "";
  let planet = "";
  for (const line of text.trim().split("\n")) {
    const [kind, id, reward, icon, ...rest] = line.trim().split(" ");
    const description = rest.join(" ");
    const base = { id, name: NAMES[id] ?? titleCase(id), description, icon };
    const tool = reward === "-" ? {} : { toolCallReward: reward };
    if (kind === "S") {
      sun = id;
      out.push({ ...base, nodeType: "sun", ...tool });
    } else if (kind === "P") {
      planet = id;
      out.push({ ...base, nodeType: "planet", parentSkill: sun, ...tool });
    } else {
      const parent = kind.startsWith("M:") ? kind.slice(2) : planet;
      out.push({ ...base, nodeType: "moon", prerequisite: parent, parentSkill: parent, ...tool });
    }
  }
  return out;
}

export const SKILL_DEFINITIONS: Record<string, SkillDefinition[]> = Object.fromEntries(Object.entries(TREES).map(([id, text]) => [id, parseTree(text)]));

export const ALWAYS_AVAILABLE_TOOLS = [
  "get_system_state",
  "update_system_state",
  "get_skill_tree",
  "recall_similar",
  "store_knowledge",
  "switch_model",
  "play_game",
  "send_bch",
  "get_relationship_context",
  "verify_chain_integrity",
  "develop_code",
  "web_search",
  "browse_url",
  "generate_image",
  "describe_my_avatar",
  "recall",
  "process_document",
];

export const TOOL_DISPLAY_INFO: Record<string, { name: string; description: string; icon: string }> = {
  get_system_state: { name: "Get System State", description: "Read the current system state", icon: "📊" },
  update_system_state: { name: "Update System State", description: "Modify the system state", icon: "✏️" },
  get_skill_tree: { name: "Get Skill Tree", description: "View all possible skills and progress", icon: "🌳" },
  recall_similar: { name: "Recall Similar", description: "Find similar past situations in memory", icon: "🧠" },
  store_knowledge: { name: "Store Knowledge", description: "Store knowledge explicitly in memory", icon: "📚" },
  switch_model: { name: "Switch Model", description: "Change AI model", icon: "🔄" },
  play_game: { name: "Play Game", description: "Start or continue a board game", icon: "🎲" },
  send_bch: { name: "Send BCH", description: "Send Bitcoin Cash", icon: "💰" },
  get_relationship_context: { name: "Get Relationship Context", description: "Retrieve relationship and trust information", icon: "👥" },
  verify_chain_integrity: { name: "Verify Chain Integrity", description: "Check memory chain for tampering", icon: "🔐" },
  develop_code: { name: "Develop Code", description: "Write and execute code in one workflow", icon: "💻" },
  web_search: { name: "Web Search", description: "Search the web", icon: "🌐" },
  browse_url: { name: "Browse URL", description: "Visit a web page", icon: "🔗" },
  generate_image: { name: "Generate Image", description: "Create an image", icon: "🎨" },
  describe_my_avatar: { name: "Describe Avatar", description: "Describe your avatar", icon: "🖼️" },
  recall: { name: "Memory Recall", description: "Search all storage systems for memories and knowledge", icon: "🔍" },
  process_document: { name: "Process Document", description: "Extract text from PDFs, images, or documents", icon: "📄" },
};

const MAX_XP: Record<NodeType, number> = { sun: 1000, planet: 500, moon: 250 };

/** A new wisp's list: every definition in catalogue order, suns open, all at zero. */
export function createDefaultSkills(wispId: string): Skill[] {
  void wispId; // every wisp starts from the same list
  const out: Skill[] = [];
  for (const cat of SKILL_CATEGORIES) {
    for (const d of SKILL_DEFINITIONS[cat.id] ?? []) {
      const record: Skill = {
        id: d.id,
        name: d.name,
        description: d.description,
        category: cat.id,
        nodeType: d.nodeType,
        tier: "novice",
        level: 0,
        xp: 0,
        maxXP: MAX_XP[d.nodeType],
        unlocked: d.nodeType === "sun",
        icon: d.icon,
        evidence: [],
      };
      // Key order as written to JSON; a field the definition lacks has no key at all.
      const ordered: Record<string, unknown> = {};
      for (const key of ["id", "name", "description", "category", "nodeType", "tier", "level", "xp", "maxXP", "unlocked"] as const) ordered[key] = record[key];
      if (d.prerequisite) ordered.prerequisite = d.prerequisite;
      if (d.parentSkill) ordered.parentSkill = d.parentSkill;
      if (d.toolCallReward) ordered.toolCallReward = d.toolCallReward;
      ordered.icon = d.icon;
      ordered.evidence = [];
      out.push(ordered as unknown as Skill);
    }
  }
  return out;
}

/** The first definition with that id, searching the branches in order. */
export function definitionById(id: string): SkillDefinition | undefined {
  for (const cat of SKILL_CATEGORIES) {
    const found = SKILL_DEFINITIONS[cat.id]?.find((d) => d.id === id);
    if (found) return found;
  }
  return undefined;
}

