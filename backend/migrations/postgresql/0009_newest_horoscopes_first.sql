-- A user's newest horoscopes first (the list's read) from the index alone: without it every such read sorted all of
-- the user's rows, each on a page of its own, and slowed as the user's horoscopes grew.
CREATE INDEX "horoscopes_owner_newest" ON "horoscopes" ("user_id", "created_at" DESC NULLS LAST);
